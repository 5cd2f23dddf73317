// Private profile files and WIN.INI, in the format Windows reads and writes:
// "[section]" and "key=value" lines, looked up without regard to case,
// written back with CRLF line ends. A bare file name lives in the Windows
// directory, which a write creates when it is missing.
//
// Several processes may write one file at once (the host, the plug-in in
// other hosts): every write is a read-modify-write under an exclusive lock
// on the file, and the new text replaces the old whole, so that no write
// undoes another and no reader sees half a file. A file that exists but
// cannot be read gives the defaults to readers and fails every write; it is
// never replaced by what a write would make of an empty file.
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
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
// in case is the same file. Empty when the folder cannot be listed (the
// last error says why): readers then give their defaults, and a write must
// not make a second file beside one that may be there.
std::string resolveCase(const std::string& path) {
  if (access(path.c_str(), F_OK) == 0) return path;
  size_t slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string hit;
  if (!zplat_find_ignoring_case(dir, base, nullptr, &hit)) {
    SetLastError(zplat_error_from_errno(errno));
    return std::string();
  }
  if (!hit.empty()) return slash == std::string::npos ? hit : path.substr(0, slash + 1) + hit;
  return path;
}

std::string profilePath(const char* file) {
  std::string f = file ? file : "win.ini";
  if (f.find('\\') == std::string::npos && f.find('/') == std::string::npos)
    return resolveCase(zplat_windows_dir() + "/" + f);
  return resolveCase(zplat_unix_path(f.c_str()));
}

// The text of a profile file split into lines (CR LF or LF). Readers take a
// shared lock so that they never see a write in place half done (a
// replacement by rename is whole for them anyway). False when the file is
// absent or cannot be read; the lines are then empty.
bool splitLines(const std::string& text, std::vector<std::string>* lines) {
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

// All bytes from the descriptor's start; false on a read error (a folder).
bool readAll(int fd, std::string* text) {
  text->clear();
  char buf[8192];
  off_t at = 0;
  for (;;) {
    const ssize_t n = ::pread(fd, buf, sizeof buf, at);
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    text->append(buf, (size_t)n);
    at += n;
  }
}

bool readLines(const std::string& path, std::vector<std::string>* lines) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  while (::flock(fd, LOCK_SH) != 0 && errno == EINTR) {
  }
  std::string text;
  const bool ok = readAll(fd, &text);
  ::close(fd);
  if (!ok) return false;
  return splitLines(text, lines);
}

bool writeFully(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t w = ::write(fd, text.data() + done, text.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    done += (size_t)w;
  }
  return true;
}

std::string folderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The file a write changes: a symbolic link is followed to its target, so
// that the link stays a link and the target gets the new text. A loop of
// links is left as it is; opening it fails.
std::string followLinks(const std::string& path) {
  std::string p = path;
  for (int hops = 0; hops < 40; ++hops) {
    char target[4096];
    const ssize_t n = ::readlink(p.c_str(), target, sizeof target - 1);
    if (n <= 0) return p;  // not a link, or absent
    std::string t(target, (size_t)n);
    p = t[0] == '/' ? t : folderOf(p) + "/" + t;
  }
  return p;
}

// A profile file opened and locked for one read-modify-write. Every writer
// takes the lock on the file itself, so writers of one file follow each
// other whatever process they are in. A replacement renames a new file over
// the old one, so a writer that was waiting holds the lock of a file that is
// gone: it sees that and starts again on the new one.
class LockedProfile {
 public:
  LockedProfile() = default;
  LockedProfile(const LockedProfile&) = delete;
  LockedProfile& operator=(const LockedProfile&) = delete;
  ~LockedProfile() {
    // A file this writer had to create and then failed to fill goes again:
    // there was no file before.
    if (created_ && !kept_) {
      struct stat now;
      if (::stat(path_.c_str(), &now) == 0 && now.st_dev == st_.st_dev && now.st_ino == st_.st_ino)
        ::unlink(path_.c_str());
    }
    if (fd_ >= 0) ::close(fd_);
  }

  // errno is set when this fails.
  bool Open(const std::string& path) {
    path_ = path;
    for (int attempt = 0; attempt < 10000; ++attempt) {
      bool created = false;
      int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0 && errno == ENOENT) {
        fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno == EEXIST) continue;  // another writer made it first
        created = true;
      }
      if (fd < 0) return false;
      int r;
      while ((r = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
      }
      struct stat held, named;
      if (r != 0 || ::fstat(fd, &held) != 0) {
        const int e = errno;
        ::close(fd);
        errno = e;
        return false;
      }
      if (held.st_nlink > 0 && ::stat(path.c_str(), &named) == 0 && named.st_dev == held.st_dev &&
          named.st_ino == held.st_ino) {
        fd_ = fd;
        st_ = held;
        created_ = created;
        if (!S_ISREG(held.st_mode)) {
          errno = S_ISDIR(held.st_mode) ? EISDIR : EINVAL;
          return false;
        }
        return true;
      }
      ::close(fd);  // replaced while this writer waited
    }
    errno = EBUSY;
    return false;
  }

  bool Read(std::vector<std::string>* lines) {
    std::string text;
    if (!readAll(fd_, &text)) return false;
    return splitLines(text, lines);
  }

  // The new text replaces the old one whole: written to a new file beside
  // it, given the old file's mode and owner, then renamed over it. A file
  // with other hard links, or one whose owner this process cannot give to a
  // new file, is rewritten in place instead, under the same lock.
  bool Replace(const std::string& text) {
    if (st_.st_nlink > 1) return rewriteInPlace(text);
    std::string tmp = path_ + ".zplat-XXXXXX";
    const int fd = ::mkostemp(&tmp[0], O_CLOEXEC);
    // A folder that takes no new files may still hold a file that can be
    // written: Windows writes it, so the text goes in place.
    if (fd < 0) return errno == EACCES || errno == EPERM ? rewriteInPlace(text) : false;
    struct stat mine;
    bool ok = ::fstat(fd, &mine) == 0;
    bool ownerKept = ok && mine.st_uid == st_.st_uid && mine.st_gid == st_.st_gid;
    if (ok && !ownerKept) ownerKept = ::fchown(fd, st_.st_uid, st_.st_gid) == 0;
    if (ok && !ownerKept) {
      ::close(fd);
      ::unlink(tmp.c_str());
      return rewriteInPlace(text);
    }
    ok = ok && ::fchmod(fd, st_.st_mode & 07777) == 0 && writeFully(fd, text) && ::fdatasync(fd) == 0;
    int e = errno;
    if (::close(fd) != 0 && ok) {
      ok = false;
      e = errno;
    }
    if (ok && ::rename(tmp.c_str(), path_.c_str()) != 0) {
      ok = false;
      e = errno;
    }
    if (!ok) {
      ::unlink(tmp.c_str());
      errno = e;
      return false;
    }
    kept_ = true;
    return true;
  }

 private:
  bool rewriteInPlace(const std::string& text) {
    const int fd = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat same;
    bool ok = ::fstat(fd, &same) == 0 && same.st_dev == st_.st_dev && same.st_ino == st_.st_ino;
    ok = ok && ::ftruncate(fd, 0) == 0 && writeFully(fd, text) && ::fdatasync(fd) == 0;
    const int e = errno;
    ::close(fd);
    errno = e;
    if (ok) kept_ = true;
    return ok;
  }

  std::string path_;
  int fd_ = -1;
  struct stat st_ {};
  bool created_ = false;
  bool kept_ = false;
};

// One serialised read-modify-write of a profile file. edit changes the lines
// and says whether there is anything to write. Fails (with the Win32 error
// set) without touching the file when it cannot be read, is no plain file,
// or the new text cannot be put in its place.
template <class Edit>
BOOL rewriteProfile(const std::string& named, Edit edit) {
  if (named.empty()) return FALSE;  // its folder could not be listed; the last error says why
  const std::string path = followLinks(named);
  const std::string folder = folderOf(path);
  if (folder != "." && folder != "/") zplat_make_dirs(folder);
  LockedProfile file;
  std::vector<std::string> lines;
  if (!file.Open(path) || !file.Read(&lines)) {
    SetLastError(errno == ENOENT ? ZERR_PATH_NOT_FOUND : ZERR_ACCESS_DENIED);
    return FALSE;
  }
  while (!lines.empty() && trim(lines.back()).empty()) lines.pop_back();
  if (!edit(lines)) return TRUE;
  std::string text;
  for (const std::string& l : lines) {
    text += l;
    text += "\r\n";
  }
  if (!file.Replace(text)) {
    SetLastError(errno == ENOSPC ? ZERR_DISK_FULL : ZERR_ACCESS_DENIED);
    return FALSE;
  }
  return TRUE;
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

namespace {

// Sets, replaces (keeping the key's spelling) or, for a null value, deletes
// one key. False when nothing changes.
bool setKey(std::vector<std::string>& lines, const char* section, const char* key, const char* value) {
  size_t header, end;
  if (!findSection(lines, section, &header, &end)) {
    if (!value) return false;  // deleting a key of a missing section
    if (!lines.empty()) lines.push_back("");
    lines.push_back("[" + std::string(section) + "]");
    lines.push_back(std::string(key) + "=" + value);
    return true;
  }
  for (size_t i = header + 1; i < end; ++i) {
    std::string k, v;
    if (keyValue(lines[i], &k, &v) && sameName(k, key)) {
      if (value) lines[i] = k + "=" + value;
      else lines.erase(lines.begin() + (long)i);
      return true;
    }
  }
  if (!value) return false;
  size_t at = end;
  while (at > header + 1 && trim(lines[at - 1]).empty()) --at;
  lines.insert(lines.begin() + (long)at, std::string(key) + "=" + value);
  return true;
}

}  // namespace

ZPLAT_API BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR file) {
  if (!section) {
    // All three null: flush the (absent) cache.
    if (!key && !value) return TRUE;
    SetLastError(ZERR_INVALID_PARAMETER);
    return FALSE;
  }
  return rewriteProfile(profilePath(file), [&](std::vector<std::string>& lines) {
    if (key) return setKey(lines, section, key, value);
    size_t header, end;
    if (!findSection(lines, section, &header, &end)) return false;
    lines.erase(lines.begin() + (long)header, lines.begin() + (long)end);
    return true;
  });
}

// The section's "key=value" lines (comments and blank lines left out), each
// zero-terminated, with an extra zero at the end; cut to fit as Windows does.
ZPLAT_API DWORD GetPrivateProfileSectionA(LPCSTR section, LPSTR buffer, DWORD size, LPCSTR file) {
  std::vector<std::string> lines;
  readLines(profilePath(file), &lines);
  std::vector<std::string> items;
  size_t header, end;
  if (section && findSection(lines, section, &header, &end)) {
    for (size_t i = header + 1; i < end; ++i) {
      std::string k, v;
      if (keyValue(lines[i], &k, &v)) items.push_back(lines[i].find('=') == std::string::npos ? k : k + "=" + v);
    }
  }
  return copyList(items, buffer, size);
}

// Replaces every key of the section with the "key=value" strings of the
// list (entries without "=" are left out, as Windows does); a null list
// deletes the section. One write: a reader sees all the new keys or none.
ZPLAT_API BOOL WritePrivateProfileSectionA(LPCSTR section, LPCSTR keys, LPCSTR file) {
  if (!section) {
    SetLastError(ZERR_INVALID_PARAMETER);
    return FALSE;
  }
  return rewriteProfile(profilePath(file), [&](std::vector<std::string>& lines) {
    size_t header, end;
    const bool found = findSection(lines, section, &header, &end);
    if (!keys) {
      if (!found) return false;
      lines.erase(lines.begin() + (long)header, lines.begin() + (long)end);
      return true;
    }
    if (found) {
      // The body goes; blank lines before the next section stay.
      size_t last = end;
      while (last > header + 1 && trim(lines[last - 1]).empty()) --last;
      lines.erase(lines.begin() + (long)header + 1, lines.begin() + (long)last);
    } else {
      if (!lines.empty()) lines.push_back("");
      lines.push_back("[" + std::string(section) + "]");
    }
    for (const char* p = keys; *p; p += std::strlen(p) + 1) {
      const char* eq = std::strchr(p, '=');
      if (!eq) continue;
      const std::string k = trim(std::string(p, eq));
      if (!k.empty()) setKey(lines, section, k.c_str(), trim(eq + 1).c_str());
    }
    return true;
  });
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
