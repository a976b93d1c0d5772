// The population table of summary.INI, the [gameplay] settings and the play file.
#include <gtest/gtest.h>

#include "foundation/config.h"
#include "gameplay/gameplay_settings.h"
#include "gameplay/play_file.h"
#include "gameplay/population_table.h"
#include "platform/profile.h"
#include "tests/support/temp_dir.h"

namespace {

// Parse swaps the whole table and does not merge: without a [population] section the defaults
// stay, and with one the entries are those it lists, in its order.
TEST(PopulationTable, DefaultsWithoutTheSectionAndTheSectionReplacesThem) {
    PopulationTable t;
    ASSERT_TRUE(t.Parse("[general]\nquantum_unit_x=256\n", "summary.INI"));
    EXPECT_EQ(t.entries.size(), PopulationTable::Defaults().entries.size());
    EXPECT_EQ(t.HighestTier(), 5);

    // Section and class names match in either case: [Population] is found, and Monster_Soldier is
    // stored as monster_soldier. After "=" come the weight, then optionally the kind, the tier,
    // and an ammunition class or hit points.
    ASSERT_TRUE(t.Parse("[general]\n[Population]\n; a comment\n"
                        "Monster_Soldier = 7\n"
                        "monster_tank = 1 monster 5\n"
                        "weapon_bfg = 2 weapon 6 ammo_cells\n"
                        "item_adrenaline = 3 health\n"
                        "monster_gladiator = 1 monster 4\n"
                        "monster_boss = 1 monster 6 900\n"
                        "weapon_railgun = 0\n"
                        "[other]\nmonster_flyer = 3\n",
                        "summary.INI"));
    // Seven lines stand in the section but six entries result: a weight of 0 leaves weapon_railgun
    // out, and monster_flyer belongs to [other].
    ASSERT_EQ(t.entries.size(), 6u);
    EXPECT_EQ(t.entries[0].classname, "monster_soldier");
    EXPECT_EQ(t.entries[0].weight, 7);
    EXPECT_EQ(t.entries[0].ammo, "ammo_shells") << "a known class keeps what the defaults say";
    EXPECT_EQ(t.entries[1].tier, 5);
    EXPECT_EQ(t.entries[2].kind, PopulationKind::Weapon);
    EXPECT_EQ(t.entries[2].ammo, "ammo_cells");
    EXPECT_EQ(t.entries[3].kind, PopulationKind::Health);
    // Hit points: the game's for a class it knows, else as written, else an infantry's.
    EXPECT_EQ(t.entries[0].points, 30);
    EXPECT_EQ(t.entries[4].points, 400);
    EXPECT_EQ(t.entries[5].points, 900);
    EXPECT_EQ(t.entries[3].Worth(), 2);
    // The highest tier follows the entries now held: weapon_bfg and monster_boss bring 6, where
    // the defaults gave 5.
    EXPECT_EQ(t.HighestTier(), 6);
}

TEST(PopulationTable, LinesThatCannotBeReadAreRefusedWithTheirLine) {
    // Each line has one flaw, paired with the words that must point to it. In the last, 3 is the
    // tier and 100 the hit points, so 200 is one field too many.
    const std::pair<const char*, const char*> cases[] = {
        {"monster_soldier\n", "without \"=\""},
        {"monster_soldier = many\n", "the weight"},
        {"func_thing = 2\n", "cannot tell its kind"},
        {"monster_x = 2 dragon\n", "\"dragon\""},
        {"bad\"name = 2 monster\n", "letters, digits and _"},
        {"monster_x = 2 monster 3 100 200\n", "\"200\""},
    };
    for (const auto& [line, expected] : cases) {
        PopulationTable t;
        const Status s = t.Parse(std::string("[population]\n") + line, "summary.INI");
        ASSERT_TRUE(s.Failed()) << line;
        EXPECT_NE(s.Message().find("summary.INI:2:"), std::string::npos) << s.Message();
        EXPECT_NE(s.Message().find(expected), std::string::npos) << s.Message();
    }
}

TEST(GameplaySettings, ReadFromTheSectionAndRefusedOutOfRange) {
    TempDir dir;
    const std::string ini = dir.Write("Velloran.INI",
                                      "[gameplay]\nmode=Deathmatch\nmonsters=0.5\nitems=2\n"
                                      "next_map=base02\ndm_spawns=12\ndensity=0.3\nhealth=40\n"
                                      "armor=0\nammo=2\nambush=0.5\nfirst_weapons=2\nearly_tier=4\n");
    // Every call loads a new Config from the same path, so it sees what was last written there and
    // keeps nothing from an earlier case.
    const auto read = [&](GameplaySettings& g) {
        Config settings;
        settings.settings_path = ini;
        settings.LoadFile();
        return g.Read(settings);
    };
    GameplaySettings s;
    EXPECT_TRUE(read(s));
    EXPECT_EQ(s.mode, GameplayMode::Deathmatch);
    // monsters is optional, and an empty optional equals no number, so this also shows that the
    // value was set.
    EXPECT_EQ(s.monsters, 0.5);
    EXPECT_EQ(s.items, 2.0);
    EXPECT_EQ(s.next_map, "base02");
    EXPECT_EQ(s.dm_spawns, 12);
    EXPECT_EQ(s.density, 0.3);
    EXPECT_EQ(s.health, 40.0);
    EXPECT_EQ(s.armor, 0.0);
    EXPECT_EQ(s.ammo, 2.0);
    EXPECT_EQ(s.ambush, 0.5);
    EXPECT_EQ(s.first_weapons, 2);
    EXPECT_EQ(s.early_tier, 4);
    GameplaySettings defaults;
    EXPECT_FALSE(defaults.monsters) << "monsters by the floor unless a count per module is set";

    // Each text becomes the one setting in the section, so the failure can come from no other key.
    // The cases cover numbers out of range, a word or a fraction where it does not fit, and map
    // names with quotes, spaces, dots or a path.
    const std::pair<const char*, const char*> bad[] = {
        {"mode=arena", "setting mode"},        {"monsters=-1", "setting monsters"},
        {"items=lots", "setting items"},       {"next_map=\"x\" y", "setting next_map"},
        {"next_map=../up", "setting next_map"}, {"dm_spawns=99", "setting dm_spawns"},
        {"density=5", "setting density"},       {"health=-1", "setting health"},
        {"ambush=1.5", "setting ambush"},       {"first_weapons=2.5", "setting first_weapons"},
        {"early_tier=0", "setting early_tier"},
        {"next_map=pk.v02", "setting next_map"},
    };
    for (const auto& [line, key] : bad) {
        dir.Write("Velloran.INI", std::string("[gameplay]\n") + line + "\n");
        GameplaySettings g;
        const Status st = read(g);
        ASSERT_TRUE(st.Failed()) << line;
        EXPECT_NE(st.Message().find(key), std::string::npos) << st.Message();
        // The message has to name the settings file as well as the key.
        EXPECT_NE(st.Message().find(ini), std::string::npos) << st.Message();
    }
}

// The section is read by the same line reader as every other settings
// file: a file saved with lone CR line ends keeps its [population].
TEST(PopulationTable, LoneCarriageReturnLineEndsKeepTheSection) {
    for (const char* eol : {"\n", "\r\n", "\r"}) {
        const std::string e = eol;
        PopulationTable t;
        ASSERT_TRUE(t.Parse("[general]" + e + "quantum_unit_x=256" + e + "[population]" + e +
                                "monster_soldier = 3" + e + "monster_tank = 1 monster 5" + e,
                            "summary.INI"));
        // If a lone CR did not end a line, the text would be one long line, the section would go
        // unseen and the default entries would remain instead of these two.
        ASSERT_EQ(t.entries.size(), 2u) << "line end " << (e == "\r" ? "CR" : "LF/CRLF");
        EXPECT_EQ(t.entries[1].classname, "monster_tank");
        const Status bad = t.Parse("[population]" + e + "; note" + e + "monster_x = 2 dragon" + e,
                                   "summary.INI");
        EXPECT_NE(bad.Message().find("summary.INI:3:"), std::string::npos) << bad.Message();
    }
}

TEST(PlayFile, WrittenBesideTheTemplateAndReadBack) {
    TempDir dir;
    EXPECT_EQ(PlayFile::PathFor(dir.Path("base01.mtf")), dir.Path("base01.play"));
    // The dot here belongs to a directory, not to an extension. Cutting at the last dot of the
    // whole path would give "maps.play".
    EXPECT_EQ(PlayFile::PathFor("maps.d/sample"), "maps.d/sample.play");
    PlayFile out;
    // Larger than 2147483647, so a seed read back through a signed 32-bit number would not
    // survive.
    out.seed = 4000000000u;
    out.start = {3, 4, 1};
    out.next_map = "base02";
    ASSERT_TRUE(out.Write(dir.Path("base01.play")));
    PlayFile in;
    ASSERT_TRUE(in.Read(dir.Path("base01.play")));
    EXPECT_EQ(in.seed, out.seed);
    EXPECT_EQ(in.start, out.start);
    EXPECT_EQ(in.next_map, "base02");
    // No pack was set before writing, so the file reads back as a level on its own.
    EXPECT_TRUE(in.pack.Lone());
    out.pack = {3, 4};
    ASSERT_TRUE(out.Write(dir.Path("base01.play")));
    // The same object is read into again, so the new pack position must replace the lone one from
    // the first read.
    ASSERT_TRUE(in.Read(dir.Path("base01.play")));
    EXPECT_EQ(in.pack, (PackPosition{3, 4}));

    // Each text breaks one rule: the seed is missing, the seed is negative, start has two numbers
    // instead of three, next_map holds a space, or pack names level 5 of 4.
    for (const char* text : {"[gameplay]\nstart=1 1 0\n", "[gameplay]\nseed=-3\nstart=1 1 0\n",
                             "[gameplay]\nseed=5\nstart=1 1\n", "[gameplay]\nseed=5\nstart=1 1 0\nnext_map=a b\n",
                             "[gameplay]\nseed=5\nstart=1 1 0\npack=5 4\n"}) {
        dir.Write("bad.play", text);
        const Status s = in.Read(dir.Path("bad.play"));
        ASSERT_TRUE(s.Failed()) << text;
        EXPECT_NE(s.Text().find("bad.play"), std::string::npos);
    }
}

}  // namespace
