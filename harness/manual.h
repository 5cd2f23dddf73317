// zfhost's manual beside its help: where the user's guide is (installed
// beside the program, or in the source), and the manual page for `man
// zfhost`, made from the command-line definitions themselves, so that the
// page says what the help says (`zfhost help --man`; the build installs its
// output as share/man/man1/zfhost.1).
#pragma once
#include <functional>
#include <string>

namespace CLI {
class App;
class Option;
}

// An option's value as the help shows it ("FILE", "N"): its type name
// without the descriptions of its checks; "" for a flag.
std::string OptionTypeName(const CLI::Option* opt);

// The user's guide for the help's last line: the installed file when zfhost
// runs from an installed tree (DIR/bin/zfhost, DIR/share/doc/z32bmp/docs/),
// else the guide's place in the source and where an install puts it.
std::string GuideText();

// The page in roff (man(7)) for the parser `root` and its commands; the usage
// line of a command comes from `synopsisOf(name)`, zfhost's own from
// `synopsisOf("")`.
std::string ManPage(const CLI::App& root, const std::function<std::string(const std::string&)>& synopsisOf,
                    const std::string& version);
