// The fields a command prints, in order: as "name=value" lines (the form
// scripts have always read) or, with --json, as one JSON object. In JSON a
// number is a number, a flag true or false, an absent value null, and a
// dotted name a member of a nested object ("file.size" is "size" in the
// object "file"); a field may also name its own place (a JSON pointer, e.g.
// "/entries/0/id" for a member of an array) or have a JSON value unlike its
// text ("96 x 64" as {"width": 96, "height": 64}).
#pragma once
#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdio>
#include <string>

using Json = nlohmann::ordered_json;

class Fields {
 public:
  // "name=text", and `value` at `pointer` (by default the dotted name).
  void Add(const std::string& name, const std::string& text, Json value, const std::string& pointer = "") {
    lines_ += name + "=" + text + "\n";
    AddJson(pointer.empty() ? PointerOf(name) : pointer, std::move(value));
  }
  void Add(const std::string& name, const std::string& text) { Add(name, text, Json(text)); }
  void Add(const std::string& name, const char* text) { Add(name, std::string(text)); }
  void Add(const std::string& name, uint64_t v) { Add(name, std::to_string(v), Json(v)); }
  void Add(const std::string& name, uint32_t v) { Add(name, (uint64_t)v); }
  void Add(const std::string& name, uint16_t v) { Add(name, (uint64_t)v); }
  void Add(const std::string& name, int64_t v) { Add(name, std::to_string(v), Json(v)); }
  void Add(const std::string& name, int32_t v) { Add(name, (int64_t)v); }
  // A flag of a record: its value on the line, true or false in JSON.
  void AddFlag(const std::string& name, uint32_t v) { Add(name, std::to_string(v), Json(v != 0)); }
  // A value for JSON alone, at a JSON pointer.
  void AddJson(const std::string& pointer, Json value) { j_[Json::json_pointer(pointer)] = std::move(value); }

  const Json& json() const { return j_; }
  const std::string& lines() const { return lines_; }
  void Print(bool json) const {
    const std::string text = json ? j_.dump(2) + "\n" : lines_;
    std::fputs(text.c_str(), stdout);
  }
  bool empty() const { return lines_.empty(); }

 private:
  static std::string PointerOf(const std::string& name) {
    std::string p = "/";
    for (char c : name) p += c == '.' ? '/' : c;
    return p;
  }
  Json j_ = Json::object();
  std::string lines_;
};
