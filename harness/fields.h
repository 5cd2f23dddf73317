// The fields a command prints, in order: as "name=value" lines (the form
// scripts have always read) or, with --json, as one JSON object with the
// same names.
#pragma once
#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdio>
#include <string>

class Fields {
 public:
  void Add(const std::string& name, const std::string& text) { j_[name] = text, lines_ += name + "=" + text + "\n"; }
  void Add(const std::string& name, const char* text) { Add(name, std::string(text)); }
  void Add(const std::string& name, uint64_t v) { j_[name] = v, lines_ += name + "=" + std::to_string(v) + "\n"; }
  void Add(const std::string& name, uint32_t v) { Add(name, (uint64_t)v); }
  void Add(const std::string& name, int64_t v) { j_[name] = v, lines_ += name + "=" + std::to_string(v) + "\n"; }
  void Add(const std::string& name, int32_t v) { Add(name, (int64_t)v); }
  void Add(const std::string& name, uint16_t v) { Add(name, (uint64_t)v); }

  void Print(bool json) const {
    const std::string text = json ? j_.dump(2) + "\n" : lines_;
    std::fputs(text.c_str(), stdout);
  }
  bool empty() const { return lines_.empty(); }

 private:
  nlohmann::ordered_json j_ = nlohmann::ordered_json::object();
  std::string lines_;
};
