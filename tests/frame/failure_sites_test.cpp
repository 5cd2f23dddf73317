// The table of failure sites itself. That every report the tests provoke is
// one of its sites is checked at the end of every test program (see
// recording_host.h); here: the table's own rules.
#include <cstring>
#include <set>
#include <string>

#include "plugin_fixture.h"
#include "report.h"

namespace {

std::string TupleText(const FailureSite& s) {
  return std::to_string(s.module) + "/" + std::to_string(s.routine) + "/" + std::to_string(s.location) + " " +
         std::to_string(s.messageId);
}

const NamedFailureSite* Find(const char* name) {
  for (const NamedFailureSite& s : kFailureSiteTable)
    if (std::strcmp(s.name, name) == 0) return &s;
  return nullptr;
}

// Two sites with one tuple would be one site to the host: which of the two
// failed could not be told. Only a site declared the same as another may
// repeat its tuple.
TEST(FailureSites, NoTwoSitesShareATupleUnlessDeclaredTheSame) {
  ASSERT_GT(kFailureSiteCount, 0u);
  for (size_t i = 0; i < kFailureSiteCount; ++i) {
    const NamedFailureSite& a = kFailureSiteTable[i];
    if (a.sameAs != nullptr) {
      const NamedFailureSite* other = Find(a.sameAs);
      ASSERT_NE(other, nullptr) << a.name << " is declared the same as " << a.sameAs << ", which is no site";
      EXPECT_TRUE(*a.site == *other->site) << a.name;
      EXPECT_EQ(other->sameAs, nullptr) << a.name << ": the same as a site that is itself a copy";
    }
    for (size_t j = i + 1; j < kFailureSiteCount; ++j) {
      const NamedFailureSite& b = kFailureSiteTable[j];
      if (!(*a.site == *b.site)) continue;
      const bool declared = (b.sameAs != nullptr && std::strcmp(b.sameAs, a.name) == 0) ||
                            (a.sameAs != nullptr && std::strcmp(a.sameAs, b.name) == 0) ||
                            (a.sameAs != nullptr && b.sameAs != nullptr && std::strcmp(a.sameAs, b.sameAs) == 0);
      EXPECT_TRUE(declared) << a.name << " and " << b.name << " both report " << TupleText(*a.site);
    }
    // A location is never shared across messages either: the host tells
    // sites apart by module, routine and location.
    for (size_t j = i + 1; j < kFailureSiteCount; ++j) {
      const FailureSite& x = *a.site;
      const FailureSite& y = *kFailureSiteTable[j].site;
      if (x.module == y.module && x.routine == y.routine && x.location == y.location) {
        EXPECT_EQ(x.messageId, y.messageId) << a.name << " and " << kFailureSiteTable[j].name;
      }
    }
  }
}

using FailureSiteTexts = PluginTest;

// Each site's module is one of the plug-in's and its message has a text in
// the module's own string table (the site of z32Comm's error record has no
// message); the report routine would otherwise replace the report.
TEST_F(FailureSiteTexts, EverySiteNamesAModuleAndAMessageWithAText) {
  const std::set<DWORD> modules = {ReportModule::kFrame, ReportModule::kProbe,  ReportModule::kRead,
                                   ReportModule::kWrite, ReportModule::kScaled, ReportModule::kRle};
  std::set<std::string> names;
  for (const NamedFailureSite& s : kFailureSiteTable) {
    SCOPED_TRACE(s.name);
    EXPECT_TRUE(names.insert(s.name).second) << "named twice";
    EXPECT_EQ(modules.count(s.site->module), 1u) << TupleText(*s.site);
    if (s.site == &site::kPropertyListAlloc) {
      EXPECT_EQ(s.site->messageId, 0u);
      continue;
    }
    char text[260] = {};
    EXPECT_GT(LoadStringA(reinterpret_cast<HINSTANCE>(module_), s.site->messageId, text, sizeof text), 0)
        << "message " << s.site->messageId << " has no text";
  }
}

}  // namespace
