/*
 * Tests the template codec by exporting a host template with its companions and by importing such
 * files again. Import gives the templates new ids, rewrites the companion links to match, and ties
 * tags to local ones by name or creates them. The tests inspect the fixture's stores directly,
 * since the codec works on those same stores, and the last test checks that refused text leaves no
 * template behind.
 */
#include "state/exchange/template_codec.h"

#include <gtest/gtest.h>

#include "exchange_fixture.h"
#include "models/template.h"

using namespace lumenfold;
using lumenfold::test::at;
using lumenfold::test::ExchangeFixture;
using lumenfold::test::expectRefused;
using lumenfold::test::readFixture;

namespace {

struct TemplateCodecTest : ::testing::Test, ExchangeFixture {
  TemplateCodec codec{templates, tags, tracker, [this] { return uid; }};

  // The store and the caller share one object, so the returned pointer can go straight to the
  // codec or to softDelete.
  std::shared_ptr<Template> add(Template::Args args) {
    auto t = std::make_shared<Template>(std::move(args));
    templates.add(t);
    return t;
  }

  // H lists C1 and Gone as companions, and C1 points back to H, so the export has to cope with a
  // circle of templates. The golden file mirrors these values and must change with them.
  std::shared_ptr<Template> buildMorningRun() {
    auto host = add({.id = "H",
                     .name = "Morning run",
                     .estimatedMinutes = 40,
                     .modeId = "M1",
                     .labelIds = {"L1"},
                     .pathIds = {"P1"},
                     .goalId = "G",
                     .subtasks = {{"Stretch", "", 5}, {"Run", "5k", 0}},
                     .quickAccess = true,
                     .location = "Park",
                     .toNextDay = true,
                     .companions = {{"C1", true, 10}, {"Gone", false, 0}},
                     .showStats = false,
                     .quickAccessStartsNow = true,
                     .createdAt = at(7, 0)});
    add({.id = "C1",
         .name = "Shower",
         .estimatedMinutes = 15,
         .labelIds = {"L2"},
         .description = "cold",
         .companions = {{"H", false, 0}},
         .createdAt = at(7, 1)});
    // H names this template as a companion, so its deletion leaves the host with a link that leads
    // to no live template.
    auto gone = add({.id = "Gone", .name = "Gone"});
    templates.softDelete(*gone);
    colored("L1", TagKind::Label, "Urgent");
    colored("M1", TagKind::Mode, "Focus", 0xFFE3B341);
    colored("L2", TagKind::Label, "Home");
    colored("P1", TagKind::Path, "Path", 1);
    return host;
  }

  std::shared_ptr<Template> named(const QString& name) const {
    for (const auto& t : templates.live()) {
      // The length of a hyphenated UUID, 36, separates imported templates from the builder's own,
      // whose ids are as short as "H" and whose names are the same.
      if (t->name == name && t->id.size() == 36) return t;
    }
    return nullptr;
  }
};

TEST_F(TemplateCodecTest, ExportMatchesTheGoldenFile) {
  auto host = buildMorningRun();
  EXPECT_EQ(codec.exportText(*host), readFixture("morning-run.lumentask"));
}

TEST_F(TemplateCodecTest, ImportMakesTheHostActiveAndItsCompanionsInactive) {
  // Differs from the exported "Home" in case only. The import must reuse this label instead of
  // making a second one.
  auto localHome = colored("LocalHome", TagKind::Label, "home");
  clearTouches();
  auto host = codec.importText(readFixture("morning-run.lumentask"));
  auto shower = named("Shower");
  ASSERT_TRUE(host && shower);
  EXPECT_EQ(host->name, "Morning run");
  EXPECT_EQ(host->id.size(), 36);
  EXPECT_TRUE(host->active);
  EXPECT_FALSE(shower->active);
  EXPECT_EQ(host->ownerId, "u1");
  // The deleted companion does not travel.
  ASSERT_EQ(host->companions.size(), 1);
  // The link now carries Shower's new id, while the flag and the 10 keep their values.
  EXPECT_EQ(host->companions[0], (TemplateCompanion{shower->id, true, 10}));
  // C1's link back to the host is not restored, which ends the circle.
  EXPECT_TRUE(shower->companions.isEmpty());
  EXPECT_EQ(shower->labelIds, QStringList({localHome->id}));
  // No local mode was called Focus, so the import created it with the colour from the file.
  // Task-list import, by contrast, drops a tag that it cannot match.
  auto focus = tags.liveByName(TagKind::Mode, "Focus");
  ASSERT_TRUE(focus);
  EXPECT_EQ(host->modeId, focus->id);
  EXPECT_EQ(focus->colorValue, 0xFFE3B341);
  // The builder set both a goal and quick access on the host, but neither is taken over.
  EXPECT_FALSE(host->goalId);
  EXPECT_FALSE(host->quickAccess);
  // The originals were created at different times. The imported ones lie one millisecond apart,
  // which still sorts the host ahead of its companion.
  EXPECT_EQ(shower->createdAt - host->createdAt, std::chrono::milliseconds(1));
  // Two entries, as many as the templates that were imported.
  EXPECT_EQ(touches.back().size(), 2u);
}

TEST_F(TemplateCodecTest, WithoutAKnownHostTheFirstEntryHosts) {
  // hostId matches neither entry, so "a" takes the role and "b" becomes its inactive companion.
  // The companion entry gives only a templateId, and the tag has padding around its name and no
  // colour, so defaults must fill the gaps.
  Json document = {{"format", "lumenfold-template"},
                   {"hostId", "missing"},
                   {"templates",
                    {{{"id", "a"}, {"name", "First"}, {"companions", {{{"templateId", "b"}}}}},
                     {{"id", "b"}, {"name", "Second"}}}},
                   {"tags", {{{"id", "m"}, {"kind", "mode"}, {"name", " Deep "}}}}};
  auto host = codec.instantiate(document);
  EXPECT_EQ(host->name, "First");
  EXPECT_EQ(host->companions.size(), 1);
  EXPECT_FALSE(named("Second")->active);
  // Found under the trimmed name: " Deep " was stored as "Deep".
  auto deep = tags.liveByName(TagKind::Mode, "Deep");
  ASSERT_TRUE(deep);
  EXPECT_EQ(deep->colorValue, exchange::kDefaultModeColor);
}

TEST_F(TemplateCodecTest, TheTemplateReaderRefusesOtherFilesWithTheirMessages) {
  // "{}" is valid JSON without a marker, while "{" fails to parse. The last two cases carry the
  // right marker and are refused for their contents: an empty template list, and the id "a" given
  // twice.
  const std::vector<std::pair<QString, QString>> cases = {
      {"{}", "Not a Lumenfold template file (missing format marker)."},
      {"{", "Not a valid .lumentask file (bad JSON)."},
      {"{\"format\": \"lumenfold-project\"}",
       "This is a PROJECT template (.lumenproject) file — import it from the Projects sidebar "
       "instead."},
      {"{\"format\": \"lumenfold-tasklist\"}",
       "This is a TASK LIST (.lumenlist) file — import it from Settings → Calendars instead."},
      {"{\"format\": \"lumenfold-template\", \"templates\": []}",
       "The document contains no template."},
      {"{\"format\": \"lumenfold-template\", \"templates\": [{\"id\": \"a\"}, {\"id\": \"a\"}]}",
       "The file lists one record twice."},
  };
  for (const auto& [text, message] : cases) {
    expectRefused([&] { codec.importText(text); }, message);
  }
  EXPECT_TRUE(templates.live().empty());
}

}  // namespace
