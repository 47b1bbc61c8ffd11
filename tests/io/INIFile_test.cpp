// INI parsing through files of the game's folder, and the start-up options read from an "options.ini".
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "game/CommandLine.h"
#include "game/OptionsIni.h"
#include "core/Timing.h"
#include "io/FileHooks.h"
#include "io/INIFile.h"

namespace fs = std::filesystem;
using namespace std::string_view_literals;

namespace {

// A scratch folder that the file hooks name as the game's folder, so that its files are the game's own.
struct ScratchFolder {
    fs::path path;
    // The hooks in force before this object, put back by the destructor.
    FileHooks saved;
    // The hook returns a reference and its lambda captures nothing, so the string has to live in
    // static storage. It is shared by all instances, so a second ScratchFolder alive at the same
    // time would redirect the first.
    static std::string& GameDirectory() {
        static std::string dir;
        return dir;
    }
    // The initializer copies the hooks before the body replaces them.
    ScratchFolder() : saved(g_FileHooks) {
        // mkdtemp overwrites the X characters in place, so this must be a writable array, not a
        // pointer to a literal.
        char name[] = "/tmp/tavell-ini-XXXXXX";
        path = mkdtemp(name);
        GameDirectory() = path.string() + "/";
        // Clears all hooks first, so that none set earlier takes part in the test.
        g_FileHooks = FileHooks{};
        g_FileHooks.gameDirectory = []() -> const std::string& { return GameDirectory(); };
    }
    ~ScratchFolder() {
        g_FileHooks = saved;
        fs::remove_all(path);
    }
    std::string Write(const char* file, std::string_view text) const {
        fs::path p = path / file;
        // Binary mode and an explicit size keep CR, LF and NUL bytes as given. The temporary
        // stream closes at the end of the statement, so the file is complete before its path is
        // returned, and an older file of that name is truncated.
        std::ofstream(p, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
        return p.string();
    }
};

// A lookup and its result; a null value means the key is missing.
struct Lookup {
    const char* section;
    const char* key;
    const char* value;
};

// A section and the number of keys stored in it; -1 means the section is missing.
struct SectionSize {
    const char* section;
    int size;
};

struct ParseCase {
    const char* what;
    // A view made with the sv suffix carries its length, so a NUL inside the literal does not cut
    // the text short.
    std::string_view text;
    std::vector<Lookup> lookups;
    std::vector<SectionSize> sections;
};

// The lookups check single keys and the section sizes catch any key stored beyond them. In the
// empty-value case, for instance, "k=" and "c=" are dropped and only "j=" at the end of the text
// is kept, so the size is 1. In the quotes case the value of r ends at the second quote of
// 'it''s', giving "it".
const ParseCase kCases[] = {
    {"CR LF lines, spaces around '=', quoted value kept whole",
     "[a]\r\nx=1\r\ny = \" two \"\r\n"sv,
     {{"a", "x", "1"}, {"a", "y", " two "}},
     {{"a", 2}}},
    {"comment lines before a key",
     "[s]\n; note\n  # more\nk=v\n"sv,
     {{"s", "k", "v"}},
     {{"s", 1}}},
    {"empty value: dropped before a line end or comment, stored at the end of the text",
     "[s]\nk=\nc=  ; note\nj="sv,
     {{"s", "k", nullptr}, {"s", "c", nullptr}, {"s", "j", ""}},
     {{"s", 1}}},
    {"a comment ends an unquoted value; inside quotes it is kept",
     "[s]\nk=v ; note\nq=\"v ; note\"  rest of line\nr='it''s'\n"sv,
     {{"s", "k", "v"}, {"s", "q", "v ; note"}, {"s", "r", "it"}},
     {{"s", 3}}},
    {"unterminated quotes run to the line end; trailing blanks of plain values are cut",
     "[s]\nb=\"open \nc = v w \t\r\nd=x"sv,
     {{"s", "b", "open "}, {"s", "c", "v w"}, {"s", "d", "x"}},
     {{"s", 3}}},
    {"names are case-sensitive and kept untrimmed",
     "[ My Sect ]\nKey ;=1\n"sv,
     {{" My Sect ", "Key", "1"}, {" My Sect ", "key", nullptr}, {"My Sect", "Key", nullptr}},
     {{" My Sect ", 1}, {"My Sect", -1}}},
    {"byte-order mark, CR-only lines, text before the first header",
     "\xEF\xBB\xBFk=0\r[s]\rk=1\rj=2"sv,
     {{"s", "k", "1"}, {"s", "j", "2"}},
     {{"s", 2}}},
    {"first value of a key wins; a repeated header loses its keys",
     "[s]\nk=1\nk=2\n[t]\nm=1\n[s]\nk=3\nn=4\n"sv,
     {{"s", "k", "1"}, {"s", "n", nullptr}, {"t", "m", "1"}},
     {{"s", 1}, {"t", 1}}},
    {"a line without '=' joins the next key; a value on the next line is dropped",
     "[s]\njunk\nk=v\nw=\n  x\n"sv,
     {{"s", "junk\nk", "v"}, {"s", "k", nullptr}, {"s", "w", nullptr}},
     {{"s", 1}}},
    {"an unclosed header ends the parse",
     "[s]\nk=v\n[t\nm=1\n"sv,
     {{"s", "k", "v"}},
     {{"s", 1}, {"t", -1}}},
    {"a NUL byte ends a value as C text",
     "[s]\nk=a\0b\nj=2\n"sv,
     {{"s", "k", "a"}, {"s", "j", "2"}},
     {{"s", 2}}},
    {"no header: empty", "k=v\nj=w\n"sv, {{"", "k", nullptr}}, {{"", -1}}},
    {"empty file", ""sv, {}, {{"", -1}}},
    {"byte-order mark and an open bracket only", "\xEF\xBB\xBF["sv, {}, {{"", -1}}},
};

}  // namespace

TEST(INIFile, ParsesTheTableOfTexts) {
    ScratchFolder scratch;
    for (const ParseCase& c : kCases) {
        SCOPED_TRACE(c.what);
        std::string path = scratch.Write("case.ini", c.text);
        // With both flags set the constructor has already loaded and parsed the file, so lookups
        // can follow at once. The same file name serves every case, each with a new INIFile.
        INIFile ini(path.c_str(), true, true);
        for (const Lookup& l : c.lookups) {
            INIEntry* e = ini.FindKey(l.section, l.key);
            // When either side is null only the presence is compared; going on would dereference a
            // null entry or compare with null text.
            if (!l.value || !e) {
                EXPECT_EQ(e == nullptr, l.value == nullptr) << "[" << l.section << "] " << l.key;
                continue;
            }
            // The stored name is compared as well, so an entry found under a different spelling
            // would fail.
            EXPECT_STREQ(e->key, l.key);
            EXPECT_STREQ(e->value, l.value);
        }
        for (const SectionSize& s : c.sections) {
            INISection* section = ini.FindSection(s.section);
            // The same guard as for keys: a section expected to be missing, or not found, has no
            // name or keys to inspect.
            if (s.size < 0 || !section) {
                EXPECT_EQ(section == nullptr, s.size < 0) << "[" << s.section << "]";
                continue;
            }
            EXPECT_STREQ(section->name, s.section);
            EXPECT_EQ(ini.KeysInOrder(section).size(), static_cast<size_t>(s.size)) << s.section;
        }
    }
}

// The names are chosen against alphabetical order: b comes before a, and z before y, so ordinals
// taken from sorted names would be the wrong way round.
TEST(INIFile, OrdinalsFollowTheOrderMetNotTheNames) {
    ScratchFolder scratch;
    std::string path = scratch.Write("order.ini", "[b]\nz=1\ny=2\n[a]\nx=3\n[b]\nw=4\n[c]\n"sv);
    INIFile ini(path.c_str(), true, true);
    ASSERT_NE(ini.FindSection("c"), nullptr);
    EXPECT_EQ(ini.FindSection("b")->ordinal, 0);
    EXPECT_EQ(ini.FindSection("a")->ordinal, 1);
    // The repeated [b] uses up no ordinal, so c gets 2 and not 3. It also shows that a section
    // without keys is still stored.
    EXPECT_EQ(ini.FindSection("c")->ordinal, 2);
    EXPECT_EQ(ini.FindKey("b", "z")->ordinal, 0);
    EXPECT_EQ(ini.FindKey("b", "y")->ordinal, 1);
    // Key ordinals start again at 0 in each section.
    EXPECT_EQ(ini.FindKey("a", "x")->ordinal, 0);
    EXPECT_EQ(ini.FindKey("b", "w"), nullptr);
}

TEST(INIFile, MissingOrUnreadableFilesAndNullNamesGiveAnEmptyINI) {
    ScratchFolder scratch;
    std::string path = scratch.Write("late.ini", "[s]\nk=v\n"sv);
    // Kept in named strings because the loop below uses their c_str pointers through all its
    // rounds.
    const std::string missing = (scratch.path / "missing.ini").string();
    const std::string folder = scratch.path.string();
    // The cast gives all three list elements the type const char*; with a bare nullptr the list's
    // type could not be deduced.
    for (const char* name : {missing.c_str(), folder.c_str(), static_cast<const char*>(nullptr)}) {
        INIFile ini(name, true, true);
        EXPECT_EQ(ini.FindSection("s"), nullptr);
        EXPECT_EQ(ini.FindKey(nullptr, "k"), nullptr);
    }
    // Without the load flag the file is read by the first parse.
    INIFile later(path.c_str(), false, false);
    // Nothing is found before Parse, which shows that the constructor did not read the file.
    EXPECT_EQ(later.FindKey("s", "k"), nullptr);
    later.Parse();
    ASSERT_NE(later.FindKey("s", "k"), nullptr);
    EXPECT_STREQ(later.FindKey("s", "k")->value, "v");
    // A null key finds nothing even in a section that exists.
    EXPECT_EQ(later.FindKey("s", nullptr), nullptr);
}

TEST(INIFile, StartupOptionsAreReadFromAnOptionsFile) {
    ScratchFolder scratch;
    std::string path = scratch.Write("options.ini",
                                     "\xEF\xBB\xBF; written by hand\r\n"
                                     "[Windows]\r\nSleepMargin = 12\r\n"
                                     "[DEFAULT]\r\nOrientPortrait=True\r\nOrientLandscape=\"0\"\r\n"
                                     "debugIP=10.1.2.3:7000 ; remote debugger\r\n"sv);
    // The options, the margin and the command-line flag are globals shared with other tests, so
    // they are saved here and restored at the end. The checks in between use EXPECT, which goes on
    // after a failure, so the restoring lines still run.
    const StartupOptions savedOptions = g_StartupOptions;
    const int32_t savedMargin = g_SleepMargin;
    const bool marginGiven = g_CommandLine.sleepMarginGiven;
    // Cleared so that the test does not depend on how its own process was started.
    g_CommandLine.sleepMarginGiven = false;
    g_StartupOptions = StartupOptions{};
    // Starts at 1 so that the 0 expected below can only come from the quoted "0" in the file.
    g_StartupOptions.orientLandscape = 1;

    // The file has to be opened first, as the read below takes its values from it.
    Options_OpenFile(path.c_str());
    Options_ReadStartup();
    EXPECT_EQ(g_SleepMargin.load(), 12);
    EXPECT_EQ(g_StartupOptions.orientPortrait, 1);
    EXPECT_EQ(g_StartupOptions.orientLandscape, 0);
    // This key is not in the file, so the default stays.
    EXPECT_EQ(g_StartupOptions.orientPortraitFlipped, 0);
    // The value is split at its colon: the text before it is the address, the 7000 after it the
    // port. The comment behind the value is gone by then.
    EXPECT_EQ(g_StartupOptions.debugAddress, "10.1.2.3");
    EXPECT_EQ(g_StartupOptions.debugPort, 7000);
    EXPECT_FALSE(g_StartupOptions.debugOverlay);

    // Later games start without these keys.
    Options_OpenFile((scratch.path / "none.ini").string().c_str());
    g_StartupOptions = savedOptions;
    g_SleepMargin = savedMargin;
    g_CommandLine.sleepMarginGiven = marginGiven;
}

// Writes and deletes of many sections and keys, mixed at random, against a plain model of the INI: every lookup
// answers as the model does, and the text keeps the order in which sections and keys were first made (a section or
// key deleted and made again goes last).
TEST(INIFile, WritesAndDeletesKeepLookupsAndOrderAsAPlainModelDoes) {
    // Vectors keep the order of creation by themselves, which is the order the INI's text has to
    // show.
    struct ModelSection {
        std::string name;
        std::vector<std::pair<std::string, std::string>> keys;
    };
    std::vector<ModelSection> model;
    // Returns an iterator into model, which an insert or erase can invalidate, so it is looked up
    // again after changes.
    const auto findSection = [&](const std::string& name) {
        return std::find_if(model.begin(), model.end(), [&](const ModelSection& s) { return s.name == name; });
    };
    // Builds the text as the INI writes it: CR LF line ends, each value quoted, and a header even
    // for a section without keys.
    const auto modelText = [&] {
        std::string text;
        for (const ModelSection& s : model) {
            text += "[" + s.name + "]\r\n";
            for (const auto& [k, v] : s.keys) text += k + "=\"" + v + "\"\r\n";
        }
        return text;
    };
    auto ini = INIFile::FromText("");
    // A fixed seed makes each run perform the same operations, so the op number in a failure
    // message can be reproduced.
    uint32_t seed = 12345;
    const auto next = [&seed](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        // The lowest bits of such a generator repeat after short periods, so eight of them are
        // dropped before the remainder is taken.
        return (seed >> 8) % n;
    };
    for (int op = 0; op < 30000; ++op) {
        // 400 sections of 12 keys make 4800 pairs for 30000 operations, so pairs come up often
        // enough to be overwritten, deleted and made again.
        const std::string section = "s" + std::to_string(next(400)), key = "k" + std::to_string(next(12));
        // Of the ten values 0 to 5 write a key, 6 to 8 delete a key and 9 deletes a section.
        const uint32_t what = next(10);
        auto s = findSection(section);
        if (what < 6) {
            // The operation's number makes each written value unique, so a stale value cannot pass
            // for the current one.
            const std::string value = std::to_string(op);
            ASSERT_TRUE(ini->WriteKey(section.c_str(), key.c_str(), value.c_str()));
            // insert may move the vector's storage; its return value replaces the old iterator,
            // which was the end.
            if (s == model.end()) s = model.insert(model.end(), ModelSection{section, {}});
            auto k = std::find_if(s->keys.begin(), s->keys.end(), [&](const auto& p) { return p.first == key; });
            // Overwriting a key leaves it in its place; only a new key goes to the end.
            if (k == s->keys.end())
                s->keys.emplace_back(key, value);
            else
                k->second = value;
        } else if (what < 9) {
            // Called even when the section or key does not exist, in which case nothing may
            // change.
            ini->DeleteKey(section.c_str(), key.c_str());
            // Removing the last key leaves the section in the model, and so it must stay in the
            // INI.
            if (s != model.end())
                s->keys.erase(std::remove_if(s->keys.begin(), s->keys.end(),
                                             [&](const auto& p) { return p.first == key; }),
                              s->keys.end());
        } else {
            ini->DeleteSection(section.c_str());
            if (s != model.end()) model.erase(s);
        }
        // The probe is drawn independently of the change just made, so damage to unrelated entries
        // shows up as well.
        const std::string probeSection = "s" + std::to_string(next(400)), probeKey = "k" + std::to_string(next(12));
        // Looked up only after the change, since s may no longer be valid.
        const auto ps = findSection(probeSection);
        const INIEntry* e = ini->FindKey(probeSection.c_str(), probeKey.c_str());
        const std::pair<std::string, std::string>* expect = nullptr;
        if (ps != model.end())
            for (const auto& p : ps->keys)
                if (p.first == probeKey) expect = &p;
        ASSERT_EQ(ini->FindSection(probeSection.c_str()) != nullptr, ps != model.end()) << op << " " << probeSection;
        ASSERT_EQ(e != nullptr, expect != nullptr) << op << " " << probeSection << " " << probeKey;
        if (e) ASSERT_STREQ(e->value, expect->second.c_str()) << op;
        // Building the whole text is costly, so it is compared only at operations 999, 1999 and so
        // on.
        if (op % 1000 == 999) ASSERT_EQ(ini->Text(), modelText()) << op;
    }
    EXPECT_EQ(ini->Text(), modelText());
}
