// Private profile files and WIN.INI, in the format Windows reads and writes:
// "[section]" and "key=value" lines, looked up without regard to case,
// written back with CRLF line ends. A bare file name lives in the Windows
// directory, which a write creates when it is missing.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "internal.h"

namespace {

std::string trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
  while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\r')) --b;
  return s.substr(a, b - a);
}

bool sameName(const std::string& a, const char* b) { return lstrcmpiA(a.c_str(), b) == 0; }

// Names are case-insensitive on Windows: an existing file that differs only
// in case is the same file.
std::string resolveCase(const std::string& path) {
  if (access(path.c_str(), F_OK) == 0) return path;
  size_t slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  if (DIR* d = opendir(dir.c_str())) {
    std::string hit;
    while (struct dirent* e = readdir(d)) {
      if (lstrcmpiA(e->d_name, base.c_str()) == 0) {
        hit = e->d_name;
        break;
      }
    }
    closedir(d);
    if (!hit.empty()) return slash == std::string::npos ? hit : path.substr(0, slash + 1) + hit;
  }
  return path;
}

std::string profilePath(const char* file) {
  std::string f = file ? file : "win.ini";
  if (f.find('\\') == std::string::npos && f.find('/') == std::string::npos)
    return resolveCase(zplat_windows_dir() + "/" + f);
  return resolveCase(zplat_unix_path(f.c_str()));
}

bool readLines(const std::string& path, std::vector<std::string>* lines) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::string text;
  char buf[8192];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) > 0) text.append(buf, (size_t)n);
  ::close(fd);
  size_t start = 0;
  while (start < text.size()) {
    size_t nl = text.find('\n', start);
    if (nl == std::string::npos) nl = text.size();
    std::string line = text.substr(start, nl - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines->push_back(line);
    start = nl + 1;
  }
  return true;
}

bool writeLines(const std::string& path, const std::vector<std::string>& lines) {
  size_t slash = path.rfind('/');
  if (slash != std::string::npos && slash > 0) zplat_make_dirs(path.substr(0, slash));
  std::string text;
  for (const std::string& l : lines) {
    text += l;
    text += "\r\n";
  }
  std::string tmp = path + ".zplat-tmp";
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < text.size()) {
    ssize_t w = ::write(fd, text.data() + done, text.size() - done);
    if (w <= 0) {
      ::close(fd);
      ::unlink(tmp.c_str());
      return false;
    }
    done += (size_t)w;
  }
  if (::close(fd) != 0 || ::rename(tmp.c_str(), path.c_str()) != 0) {
    ::unlink(tmp.c_str());
    return false;
  }
  return true;
}

// "[name]" -> name; anything else -> false.
bool sectionName(const std::string& line, std::string* name) {
  std::string t = trim(line);
  if (t.size() < 2 || t[0] != '[') return false;
  size_t close = t.find(']');
  if (close == std::string::npos) return false;
  *name = trim(t.substr(1, close - 1));
  return true;
}

// "key=value" -> key, value (both trimmed); a comment or blank line -> false.
bool keyValue(const std::string& line, std::string* key, std::string* value) {
  std::string t = trim(line);
  if (t.empty() || t[0] == ';' || t[0] == '[') return false;
  size_t eq = t.find('=');
  if (eq == std::string::npos) {
    *key = t;
    value->clear();
  } else {
    *key = trim(t.substr(0, eq));
    *value = trim(t.substr(eq + 1));
  }
  return true;
}

// Range [begin, end) of the lines of a section's body, or false.
bool findSection(const std::vector<std::string>& lines, const char* section, size_t* header, size_t* end) {
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string name;
    if (sectionName(lines[i], &name) && sameName(name, section)) {
      size_t j = i + 1;
      std::string other;
      while (j < lines.size() && !sectionName(lines[j], &other)) ++j;
      *header = i;
      *end = j;
      return true;
    }
  }
  return false;
}

// Copies a list of zero-terminated strings ending with an extra zero, cut to
// fit as Windows does (size - 2 returned when it does not fit).
DWORD copyList(const std::vector<std::string>& items, char* buffer, DWORD size) {
  if (!buffer || size == 0) return 0;
  if (size == 1) {
    buffer[0] = 0;
    return 0;
  }
  std::string all;
  for (const std::string& s : items) {
    all += s;
    all += '\0';
  }
  if (all.size() + 1 <= size) {
    memcpy(buffer, all.data(), all.size());
    buffer[all.size()] = 0;
    if (all.empty()) buffer[1 <= size - 1 ? 1 : 0] = 0;
    return (DWORD)all.size();
  }
  memcpy(buffer, all.data(), size - 2);
  buffer[size - 2] = 0;
  buffer[size - 1] = 0;
  return size - 2;
}

DWORD copyValue(const std::string& v, char* buffer, DWORD size) {
  if (!buffer || size == 0) return 0;
  size_t n = v.size() < size - 1 ? v.size() : size - 1;
  memcpy(buffer, v.data(), n);
  buffer[n] = 0;
  return (DWORD)n;
}

}  // namespace

ZPLAT_API DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR deflt, LPSTR buffer, DWORD size,
                                         LPCSTR file) {
  std::vector<std::string> lines;
  readLines(profilePath(file), &lines);
  if (!section) {
    std::vector<std::string> names;
    for (const std::string& l : lines) {
      std::string name;
      if (sectionName(l, &name)) names.push_back(name);
    }
    return copyList(names, buffer, size);
  }
  size_t header, end;
  bool found = findSection(lines, section, &header, &end);
  if (!key) {
    std::vector<std::string> keys;
    if (found)
      for (size_t i = header + 1; i < end; ++i) {
        std::string k, v;
        if (keyValue(lines[i], &k, &v)) keys.push_back(k);
      }
    return copyList(keys, buffer, size);
  }
  if (found) {
    for (size_t i = header + 1; i < end; ++i) {
      std::string k, v;
      if (keyValue(lines[i], &k, &v) && sameName(k, key)) {
        // A value in matching quotes is given without them.
        if (v.size() >= 2 && (v[0] == '"' || v[0] == '\'') && v.back() == v[0]) v = v.substr(1, v.size() - 2);
        return copyValue(v, buffer, size);
      }
    }
  }
  std::string d = deflt ? deflt : "";
  while (!d.empty() && d.back() == ' ') d.pop_back();  // Windows drops trailing blanks of the default
  return copyValue(d, buffer, size);
}

ZPLAT_API UINT GetPrivateProfileIntA(LPCSTR section, LPCSTR key, INT deflt, LPCSTR file) {
  char buf[64];
  if (!section || !key) return (UINT)deflt;
  if (GetPrivateProfileStringA(section, key, "", buf, sizeof buf, file) == 0) return (UINT)deflt;
  // The leading number of the value: optional sign, decimal digits or a
  // 0x/0o/0b prefixed number; anything else ends it ("abc" gives 0).
  const char* p = buf;
  while (*p == ' ' || *p == '\t') ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  unsigned base = 10;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) base = 16, p += 2;
  else if (p[0] == '0' && (p[1] == 'o' || p[1] == 'O')) base = 8, p += 2;
  else if (p[0] == '0' && (p[1] == 'b' || p[1] == 'B')) base = 2, p += 2;
  uint32_t v = 0;
  for (;; ++p) {
    unsigned d;
    if (*p >= '0' && *p <= '9') d = (unsigned)(*p - '0');
    else if (*p >= 'a' && *p <= 'f') d = (unsigned)(*p - 'a' + 10);
    else if (*p >= 'A' && *p <= 'F') d = (unsigned)(*p - 'A' + 10);
    else break;
    if (d >= base) break;
    v = v * base + d;  // wraps modulo 2^32 like the 32-bit result
  }
  return negative ? 0u - v : v;
}

ZPLAT_API BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR file) {
  if (!section) {
    // All three null: flush the (absent) cache.
    if (!key && !value) return TRUE;
    SetLastError(ZERR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string path = profilePath(file);
  std::vector<std::string> lines;
  readLines(path, &lines);
  while (!lines.empty() && trim(lines.back()).empty()) lines.pop_back();
  size_t header, end;
  bool found = findSection(lines, section, &header, &end);
  if (!key) {
    if (!found) return TRUE;
    lines.erase(lines.begin() + (long)header, lines.begin() + (long)end);
  } else {
    bool done = false;
    if (found) {
      for (size_t i = header + 1; i < end; ++i) {
        std::string k, v;
        if (keyValue(lines[i], &k, &v) && sameName(k, key)) {
          if (value) lines[i] = k + "=" + value;  // the key keeps its spelling
          else lines.erase(lines.begin() + (long)i);
          done = true;
          break;
        }
      }
      if (!done && value) {
        size_t at = end;
        while (at > header + 1 && trim(lines[at - 1]).empty()) --at;
        lines.insert(lines.begin() + (long)at, std::string(key) + "=" + value);
      }
    } else if (value) {
      if (!lines.empty()) lines.push_back("");
      lines.push_back("[" + std::string(section) + "]");
      lines.push_back(std::string(key) + "=" + value);
    } else {
      return TRUE;  // deleting a key of a missing section
    }
  }
  if (!writeLines(path, lines)) {
    SetLastError(ZERR_ACCESS_DENIED);
    return FALSE;
  }
  return TRUE;
}

ZPLAT_API UINT GetProfileIntA(LPCSTR section, LPCSTR key, INT deflt) {
  return GetPrivateProfileIntA(section, key, deflt, "WIN.INI");
}

ZPLAT_API DWORD GetProfileStringA(LPCSTR section, LPCSTR key, LPCSTR deflt, LPSTR buffer, DWORD size) {
  return GetPrivateProfileStringA(section, key, deflt, buffer, size, "WIN.INI");
}

ZPLAT_API BOOL WriteProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value) {
  return WritePrivateProfileStringA(section, key, value, "WIN.INI");
}
