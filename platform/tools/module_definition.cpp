/*
 * Reads a module-definition text line by line into a library name and a list of exports, then
 * numbers the exports that came without an ordinal. Each line is cut into words, and the first
 * word either names a statement or, once EXPORTS has been seen, begins an entry. Numbering waits
 * until the whole text is read, since a later line may claim an ordinal. The code counts on fail
 * not returning.
 */
#include "module_definition.h"

#include <cstdlib>
#include <set>
#include <sstream>

#include "source_text.h"

namespace rcconv {
namespace {

std::vector<std::string> defWords(const std::string& line) {
  // Words split at blanks and around '='; quoted words keep their blanks.
  std::vector<std::string> w;
  std::string cur;
  for (size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (c == '"') {
      size_t close = line.find('"', i + 1);
      if (close == std::string::npos) close = line.size();
      // Quoted text is added to the current word rather than ending it, so a"b c"d is one word. An
      // unclosed quote runs to the end of the line.
      cur += line.substr(i + 1, close - i - 1);
      i = close;
    } else if (c == ' ' || c == '\t' || c == '=') {
      if (!cur.empty()) w.push_back(cur);
      cur.clear();
      if (c == '=') w.push_back("=");
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) w.push_back(cur);
  return w;
}

// "name@8" -> "name": the decoration of a __stdcall symbol is a Windows matter.
std::string undecorate(const std::string& s) {
  // The search starts at 1, so a leading '@' is part of the name: "@f@8" becomes "@f".
  size_t at = s.find('@', 1);
  return at == std::string::npos ? s : s.substr(0, at);
}

}  // namespace

ModuleDef parseModuleDefinition(const std::string& text, const std::string& path) {
  ModuleDef m;
  bool inExports = false;
  std::istringstream in(text);
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    ++n;
    size_t semi = line.find(';');
    if (semi != std::string::npos) line.erase(semi);
    std::vector<std::string> w = defWords(line);
    if (w.empty()) continue;
    std::string key = upper(w[0]);
    if (key == "LIBRARY" || key == "NAME") {
      inExports = false;
      // "LIBRARY BASE=..." has no name, so BASE is not taken for one and library stays as it was.
      if (w.size() >= 2 && w[1].find('=') == std::string::npos && upper(w[1]) != "BASE") m.library = w[1];
      continue;
    }
    if (key == "EXPORTS") {
      inExports = true;
      // Whatever follows EXPORTS on the same line is read below as the first entry.
      w.erase(w.begin());
      if (w.empty()) continue;
    } else if (key == "DESCRIPTION" || key == "VERSION" || key == "HEAPSIZE" || key == "STACKSIZE" || key == "STUB") {
      inExports = false;
      continue;
    } else if (key == "IMPORTS" || key == "SECTIONS" || key == "SEGMENTS") {
      fail(path, n, w[0] + " is not supported");
    } else if (!inExports) {
      fail(path, n, "unexpected \"" + w[0] + "\" outside EXPORTS");
    }
    Export e;
    e.line = n;
    size_t i = 0;
    e.name = w[i++];
    e.symbol = undecorate(e.name);
    if (i < w.size() && w[i] == "=") {
      if (++i >= w.size()) fail(path, n, "'=' without the internal name");
      e.symbol = undecorate(w[i++]);
    }
    for (; i < w.size(); ++i) {
      std::string k = upper(w[i]);
      if (w[i][0] == '@') {
        std::string num = w[i].substr(1);
        // Accepts "@ 5" as well as "@5"; the number is then the next word.
        if (num.empty() && i + 1 < w.size()) num = w[++i];
        char* end = nullptr;
        long v = strtol(num.c_str(), &end, 10);
        if (num.empty() || *end || v < 1 || v > 0xFFFF) fail(path, n, "bad ordinal \"" + w[i] + "\"");
        e.ordinal = (int)v;
      } else if (k == "NONAME") {
        e.noname = true;
      } else if (k == "DATA" || k == "CONSTANT") {
        e.data = true;
      } else if (k == "PRIVATE") {
        // Only the import library cares.
      } else {
        fail(path, n, "unexpected \"" + w[i] + "\" in an export");
      }
    }
    // Ordinal is still -1 here when none was written, as automatic numbers are given only after
    // the loop.
    if (e.noname && e.ordinal < 0) fail(path, n, "NONAME needs an ordinal");
    if (e.name.find('@', 1) != std::string::npos) e.name = undecorate(e.name);
    // Names are compared without decoration, so "f@4" and "f@8" clash.
    for (const Export& o : m.exports) {
      if (o.name == e.name) fail(path, n, "export " + e.name + " listed twice");
      if (e.ordinal >= 0 && o.ordinal == e.ordinal) fail(path, n, "ordinal " + std::to_string(e.ordinal) + " used twice");
    }
    m.exports.push_back(e);
  }
  // Exports without an ordinal take the lowest free ones, from the base up.
  int base = 0x10000;
  for (const Export& e : m.exports)
    if (e.ordinal >= 0 && e.ordinal < base) base = e.ordinal;
  if (base == 0x10000) base = 1;
  std::set<int> used;
  for (const Export& e : m.exports)
    if (e.ordinal >= 0) used.insert(e.ordinal);
  // With ordinals 5, none, 6, none the base is 5; 5 and 6 are taken, so the two open entries get 7
  // and 8, in file order.
  int next = base;
  for (Export& e : m.exports) {
    if (e.ordinal >= 0) continue;
    while (used.count(next)) ++next;
    e.ordinal = next;
    used.insert(next);
  }
  return m;
}

}  // namespace rcconv
