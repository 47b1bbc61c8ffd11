// Games that build flexpanel trees run through the built player: a tree made from a struct is laid out and the
// game prints the node boxes, names, struct form and the built-ins' refusals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ds/ScriptText.h"
#include "tests/game/GameRun.h"

namespace {

class FlexpanelGameRun : public GameRun {
  protected:
    // Runs the script as the game's one global script, headless, with the assembler text of further code entries
    // (the first .script is function 100000); returns the output.
    std::string RunScript(const std::string& script, const std::string& scripts = "") {
        std::string source;
        try {
            source = ScriptText::Global("main", script) + scripts;
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
            return {};
        }
        return Play(Game("data.win", source), {"-headless"}).output;
    }
};

// JSON text inside the script's strings: \x22 is a double quote.
std::string Q(const std::string& json) {
    std::string out;
    for (char c : json) out += c == '\'' ? std::string("\\x22") : std::string(1, c);
    return out;
}

TEST_F(FlexpanelGameRun, TreeFromAStructIsLaidOutAndReportsItsBoxes) {
    const std::string desc =
        Q("{'name':'root','width':200,'height':100,'flexDirection':'row','padding':10,'gap':5,'nodes':["
          "{'name':'a','flexGrow':1},"
          "{'name':'b','width':'50%','nodes':[{'name':'c','height':20,'marginTop':4}]}]}");
    const std::string out = RunScript(
        "desc = json_parse(\"" + desc + "\")\n"
        "root = flexpanel_create_node(desc)\n"
        "flexpanel_calculate_layout(root, 640, 480, 1)\n"
        "print(flexpanel_node_get_num_children(root))\n"
        "a = flexpanel_node_get_child(root, \"a\")\n"
        "p = flexpanel_node_layout_get_position(a)\n"
        "print(\"a\")\n"
        "print(variable_struct_get(p, \"left\"))\n"
        "print(variable_struct_get(p, \"top\"))\n"
        "print(variable_struct_get(p, \"width\"))\n"
        "print(variable_struct_get(p, \"height\"))\n"
        "c = flexpanel_node_get_child_hash(root, variable_get_hash(\"c\"))\n"
        "print(flexpanel_node_get_name(c))\n"
        "p = flexpanel_node_layout_get_position(c, false)\n"
        "print(variable_struct_get(p, \"left\"))\n"
        "print(variable_struct_get(p, \"top\"))\n"
        "print(variable_struct_get(p, \"width\"))\n"
        "print(variable_struct_get(p, \"height\"))\n"
        "b = flexpanel_node_get_parent(c)\n"
        "print(flexpanel_node_get_name(b))\n"
        "s = flexpanel_node_get_struct(b)\n"
        "print(variable_struct_get(s, \"width\"))\n"
        "print(variable_struct_get(flexpanel_node_style_get_width(a), \"unit\"))\n");
    // a: the free 85 of the 180 inner width after b's 90 and the gap of 5; c: inside b at x 100, 4 below y 10.
    // a never set its width: the layout gave it the free space, and its style still reads unit 0.
    ExpectInOrder(out, {"\n2\n", "a\n10\n10\n85\n80\n", "c\n100\n14\n90\n20\n", "b\n50%\n0\n"});
}

// A new node's width and height are undefined (unit 0) until a setter gives them a unit; unit 0 given to the width
// setter means auto, to the minimum setter nothing.
TEST_F(FlexpanelGameRun, LengthsOfANewNodeAreUndefinedUntilSet) {
    std::string script = "n = flexpanel_create_node()\n";
    // Prints the tag, then the length's value and unit.
    auto show = [&script](const std::string& tag, const std::string& getter) {
        script += "print(\"" + tag + "\")\nl = " + getter + "(n)\n"
                  "print(variable_struct_get(l, \"value\"))\nprint(variable_struct_get(l, \"unit\"))\n";
    };
    show("width", "flexpanel_node_style_get_width");
    show("height", "flexpanel_node_style_get_height");
    show("basis", "flexpanel_node_style_get_flex_basis");
    script += "flexpanel_node_style_set_width(n, 50, 2)\n";
    show("percent", "flexpanel_node_style_get_width");
    script += "flexpanel_node_style_set_width(n, 100, 0)\n";
    show("auto", "flexpanel_node_style_get_width");
    script += "flexpanel_node_style_set_min_width(n, 100, 0)\n";
    show("min", "flexpanel_node_style_get_min_width");
    script += "print(flexpanel_node_style_get_flex_grow(n))\nprint(flexpanel_node_style_get_flex(n))\n";
    const std::string out = RunScript(script);
    ExpectInOrder(out, {"width\nNaN\n0\n", "height\nNaN\n0\n", "basis\nNaN\n3\n", "percent\n50\n2\n",
                        "auto\nNaN\n3\n", "min\nNaN\n0\n", "0\nNaN\n"});
}

TEST_F(FlexpanelGameRun, StyleBuiltInsSetAndReadAndTheTreeChanges) {
    const std::string out = RunScript(
        "root = flexpanel_create_node()\n"
        "flexpanel_node_style_set_width(root, 100, 1)\n"
        "flexpanel_node_style_set_height(root, 60, 1)\n"
        "flexpanel_node_style_set_flex_direction(root, 2)\n"
        "flexpanel_node_style_set_justify_content(root, 1)\n"
        "k = flexpanel_create_node()\n"
        "flexpanel_node_style_set_width(k, 20, 1)\n"
        "flexpanel_node_style_set_margin(k, 0, 5)\n"
        "flexpanel_node_insert_child(root, k, 0)\n"
        "flexpanel_calculate_layout(root, 640, 480, 1)\n"
        "p = flexpanel_node_layout_get_position(k)\n"
        "print(\"k\")\n"
        "print(variable_struct_get(p, \"left\"))\n"
        "print(variable_struct_get(p, \"height\"))\n"
        "print(variable_struct_get(p, \"marginLeft\"))\n"
        "print(flexpanel_node_style_get_flex_grow(k))\n"
        "print(variable_struct_get(flexpanel_node_style_get_margin(k, 0), \"value\"))\n"
        "flexpanel_node_remove_child(root, k)\n"
        "print(flexpanel_node_get_num_children(root))\n"
        "flexpanel_delete_node(k)\n"
        "print(\"done\")\n");
    // Centred in 100: 100 - 25 = 75 spare, 37.5 on the left, plus the 5 margin, rounded.
    ExpectInOrder(out, {"k\n43\n60\n5\n0\n5\n0\ndone\n"});
}

TEST_F(FlexpanelGameRun, BadDescriptionsAndStaleNodesRaiseTheirErrors) {
    EXPECT_NE(RunScript("n = flexpanel_create_node(\"{\")\n").find("json parsing error - "), std::string::npos);
    EXPECT_NE(RunScript("n = flexpanel_create_node(\"" + Q("{'foo':1}") + "\")\n")
                  .find("unknown flexpanel style key foo"),
              std::string::npos);
    EXPECT_NE(RunScript("n = flexpanel_create_node()\nflexpanel_delete_node(n)\nflexpanel_delete_node(n)\n")
                  .find("Flexpanel node has already been deleted"),
              std::string::npos);
    const std::string out = RunScript(
        "a = flexpanel_create_node()\nb = flexpanel_create_node()\nc = flexpanel_create_node()\n"
        "flexpanel_node_insert_child(a, b, 0)\nflexpanel_node_insert_child(a, c, 2)\n");
    EXPECT_NE(out.find("cannot insert child at index 2, only 1 children in this node"), std::string::npos) << out;
    EXPECT_NE(RunScript("n = flexpanel_create_node()\nflexpanel_delete_node(n)\nflexpanel_node_get_name(n)\n")
                  .find("invalid reference to (flexpanel) - requested 0 max is 1"),
              std::string::npos);
    EXPECT_NE(RunScript("n = flexpanel_create_node()\nflexpanel_node_get_name(-3)\n")
                  .find("invalid reference to (flexpanel) - requested -3 max is 1"),
              std::string::npos);
}

// A node put below itself would make its tree a loop (every later walk up or down it would never end): the
// insertion is refused with an error.
TEST_F(FlexpanelGameRun, ANodeIsNotInsertedIntoItsOwnSubtree) {
    for (const char* parent : {"a", "b", "c"}) {  // itself, its child, its grandchild
        const std::string out = RunScript(
            "a = flexpanel_create_node()\nb = flexpanel_create_node()\nc = flexpanel_create_node()\n"
            "flexpanel_node_insert_child(a, b, 0)\nflexpanel_node_insert_child(b, c, 0)\n"
            "flexpanel_node_insert_child(" + std::string(parent) + ", a, 0)\n");
        EXPECT_NE(out.find("cannot insert a flexpanel node into its own subtree"), std::string::npos)
            << parent << "\n" << out;
    }
}

// flexpanel_node_remove_all_children makes every child a root, with its own children still below it: each can be
// inserted again, and deleting the old parent with its subtree leaves them alone.
TEST_F(FlexpanelGameRun, RemovingAllChildrenMakesEachARootWithItsSubtree) {
    const std::string desc = Q("{'name':'root','nodes':[{'name':'a'},{'name':'b','nodes':[{'name':'c'}]}]}");
    const std::string out = RunScript(
        "root = flexpanel_create_node(json_parse(\"" + desc + "\"))\n"
        "a = flexpanel_node_get_child(root, \"a\")\n"
        "b = flexpanel_node_get_child(root, \"b\")\n"
        "c = flexpanel_node_get_child(root, \"c\")\n"
        "flexpanel_node_remove_all_children(root)\n"
        "print(\"removed\")\n"
        "print(flexpanel_node_get_num_children(root))\n"
        "print(flexpanel_node_get_parent(a))\n"
        "print(flexpanel_node_get_parent(b))\n"
        "print(flexpanel_node_get_num_children(b))\n"
        "print(flexpanel_node_get_name(flexpanel_node_get_parent(c)))\n"
        "print(flexpanel_node_get_child(root, \"c\"))\n"
        "flexpanel_node_remove_all_children(a)\n"
        "print(flexpanel_node_get_num_children(a))\n"
        "flexpanel_node_insert_child(root, b, 0)\n"
        "print(flexpanel_node_get_num_children(root))\n"
        "print(flexpanel_node_get_name(flexpanel_node_get_parent(b)))\n"
        "flexpanel_node_remove_all_children(root)\n"
        "flexpanel_delete_node(root, true)\n"
        "print(flexpanel_node_get_name(a))\n"
        "print(flexpanel_node_get_name(c))\n"
        "print(flexpanel_node_get_num_children(b))\n");
    ExpectInOrder(out, {"\nremoved\n0\nundefined\nundefined\n1\nb\nundefined\n0\n1\nroot\na\nc\n1\n"});
}

// Lengths given as text in a description: the leading decimal number, a percentage when "%" follows it at once;
// a text that starts with no decimal number is 0 points. Written back, a whole percentage is its digits.
TEST_F(FlexpanelGameRun, LengthTextsOfADescriptionAndTheirStructForm) {
    struct Case {
        const char* text;
        const char* value;
        const char* unit;
    } cases[] = {
        {"50%", "50", "2"},         {" -2.5e1%", "-25", "2"}, {"12 %", "12", "1"},  {"12px", "12", "1"},
        {"0x10", "0", "1"},         {"nan", "0", "1"},        {"inf%", "0", "1"},   {"infinity", "0", "1"},
        {".5%", "0.50", "2"},       {"abc", "0", "1"},        {"3e40", "NaN", "0"}, {"2e9%", "2000000000", "2"},
    };
    std::string script;
    for (const Case& c : cases)
        script += "n = flexpanel_create_node(\"" + Q(std::string("{'minWidth':'") + c.text + "'}") + "\")\n"
                  "l = flexpanel_node_style_get_min_width(n)\n"
                  "print(\"[" + c.text + "]\")\nprint(variable_struct_get(l, \"value\"))\n"
                  "print(variable_struct_get(l, \"unit\"))\n";
    // The struct form of percentages: whole ones as digits, at any size; others with two decimals.
    script += "n = flexpanel_create_node()\nflexpanel_node_style_set_width(n, 2e9, 2)\n"
              "flexpanel_node_style_set_height(n, 33.5, 2)\n"
              "s = flexpanel_node_get_struct(n)\nprint(variable_struct_get(s, \"width\"))\n"
              "print(variable_struct_get(s, \"height\"))\n";
    const std::string out = RunScript(script);
    for (const Case& c : cases) {
        const std::string want = std::string("[") + c.text + "]\n" + c.value + "\n" + c.unit + "\n";
        EXPECT_NE(out.find(want), std::string::npos) << c.text << "\n" << out;
    }
    EXPECT_NE(out.find("\n2000000000%\n33.50%\n"), std::string::npos) << out;
}

// A data struct that two nodes hold (given to both, or carried over by a node's struct form) stays alive while
// either holds it, through collections, and is let go after the last.
TEST_F(FlexpanelGameRun, ADataStructSharedByNodesLivesUntilTheLastLetsItGo) {
    const std::string source = ".code ctl_create\n" + ScriptText::Body(
        "shared = json_parse(\"" + Q("{'hp':7}") + "\")\n"
        "a = flexpanel_create_node()\n"
        "flexpanel_node_set_data(a, shared)\n"
        "b = flexpanel_create_node(flexpanel_node_get_struct(a))\n"
        "c = flexpanel_create_node()\n"
        "flexpanel_node_set_data(c, shared)\n"
        "w = weak_ref_create(shared)\n"
        "shared = 0\n"
        "flexpanel_delete_node(a)\n"
        "flexpanel_node_set_data(c, json_parse(\"{}\"))\n"
        "gc_collect()\n"
        "alarm_set(0, 2)\n") + ".code ctl_alarm0\n" + ScriptText::Body(
        "print(\"held\")\n"
        "print(weak_ref_alive(w))\n"
        "print(variable_struct_get(flexpanel_node_get_data(b), \"hp\"))\n"
        "flexpanel_delete_node(b)\n"
        "gc_collect()\n"
        "alarm_set(1, 2)\n") + ".code ctl_alarm1\n" + ScriptText::Body(
        "print(\"released\")\n"
        "print(weak_ref_alive(w))\n"
        "game_end()\n");
    const std::string layout = R"(
object obj_ctl
  event 0 0 ctl_create
  event 2 0 ctl_alarm0
  event 2 1 ctl_alarm1
room rm 64 64 30
  instance obj_ctl 0 0
)";
    EntryRunResult r = Play(Game("data.win", source, layout));
    EXPECT_EQ(r.status, 0) << r.output;
    ExpectInOrder(r.output, {"held\n1\n7\n", "released\n0\n"});
}

// A game that makes and deletes nodes keeps only its live ones: after 4,000 more made and deleted the memory in
// use is what it was after the first 200, and the handle of a deleted node still names none.
TEST_F(FlexpanelGameRun, NodesMadeAndDeletedDoNotGrowTheNodeTable) {
    std::string script;
    auto churn = [&script](int n) {
        for (int i = 0; i < n; ++i) script += "n = flexpanel_create_node()\nflexpanel_delete_node(n)\n";
    };
    churn(200);
    script += "before = variable_struct_get(debug_event(\"DumpMemory\", true), \"totalUsed\")\n";
    churn(4000);
    script += "after = variable_struct_get(debug_event(\"DumpMemory\", true), \"totalUsed\")\n"
              "print(\"grew\")\n"
              "asm push.g.v global.after\n"
              "asm push.g.v global.before\n"
              "asm sub.v.v\n"
              "asm pop.v.v global.grew\n"
              "print(grew)\n"
              "flexpanel_node_get_name(n)\n";
    const std::string out = RunScript(script);
    const size_t at = out.find("grew\n");
    ASSERT_NE(at, std::string::npos) << out;
    EXPECT_LT(std::stod(out.substr(at + 5)), 4096.0) << out;
    EXPECT_NE(out.find("invalid reference to (flexpanel) - requested 4199 max is 4200"), std::string::npos) << out;
}

TEST_F(FlexpanelGameRun, LayerElementStructsOfInstancesAndSequencesAreChecked) {
    struct Case {
        const char* element;
        const char* error;
    } cases[] = {
        {"{'type':'Instance','instanceObjectIndex':99}", "invalid reference to (object) - requested 99"},
        {"{'type':'Instance'}", "Required key 'instanceObjectIndex' missing in flexpanel struct"},
        {"{'type':'Sequence','sequenceIndex':0}", "invalid reference to (sequence) - requested 0 max is 0"},
        {"{'type':'instance'}", "Unknown layer element type 'instance' in flexpanel element data"},
        {"{'type':'Text','textFontIndex':99,'textText':'Hi'}", "invalid reference to (font) - requested 99"},
    };
    for (const Case& c : cases) {
        const std::string out =
            RunScript("n = flexpanel_create_node(json_parse(\"" + Q(std::string("{'layerElements':[") + c.element + "]}") +
                      "\"))\n");
        EXPECT_NE(out.find(c.error), std::string::npos) << c.element << "\n" << out;
    }
}

} // namespace

// A description whose "nodes" hold the description itself, or a struct above it, would make nodes without end:
// it is refused with an error. One struct may still describe several nodes side by side and at several depths,
// and a chain of descriptions may nest 1000 deep, not deeper.
TEST_F(FlexpanelGameRun, DescriptionsThatHoldThemselvesOrNestTooDeepAreRefused) {
    auto chain = [](int depth) {
        std::string s = "s = json_parse(\"" + Q("{'width':1}") + "\")\n";
        for (int i = 1; i < depth; ++i)
            s += "t = json_parse(\"{}\")\nvariable_struct_set(t, \"nodes\", array_create(1, s))\ns = t\n";
        return s + "n = flexpanel_create_node(s)\nprint(\"made\")\n";
    };
    struct Case {
        const char* what;
        std::string script;
        const char* expect;
    };
    const std::vector<Case> cases = {
        {"itself",
         "s = json_parse(\"" + Q("{'width':10}") + "\")\n"
         "variable_struct_set(s, \"nodes\", array_create(1, s))\nn = flexpanel_create_node(s)\n",
         "flexpanel data holds itself under 'nodes'"},
        {"a struct above it",
         "s = json_parse(\"{}\")\nt = json_parse(\"{}\")\nvariable_struct_set(t, \"nodes\", array_create(1, s))\n"
         "variable_struct_set(s, \"nodes\", array_create(1, t))\nn = flexpanel_create_node(s)\n",
         "flexpanel data holds itself under 'nodes'"},
        {"one struct side by side and deeper", "c = json_parse(\"" + Q("{'width':5}") + "\")\n"
         "t = json_parse(\"{}\")\nvariable_struct_set(t, \"nodes\", array_create(1, c))\n"
         "s = json_parse(\"{}\")\na = array_create(2, c)\narray_set(a, 1, t)\nvariable_struct_set(s, \"nodes\", a)\n"
         "n = flexpanel_create_node(s)\nprint(flexpanel_node_get_num_children(n))\n"
         "g = flexpanel_node_get_child(flexpanel_node_get_child(n, 1), 0)\n"
         "print(variable_struct_get(flexpanel_node_style_get_width(g), \"value\"))\n", "2\n5\n"},
        {"1000 deep", chain(1000), "made\n"},
        {"1001 deep", chain(1001), "flexpanel data nests 'nodes' deeper than 1000"},
    };
    for (const Case& c : cases) {
        const std::string out = RunScript(c.script);
        EXPECT_NE(out.find(c.expect), std::string::npos) << c.what << "\n" << out.substr(0, 4000);
    }
}

// A struct read as a number or a text runs its valueOf or toString; when that deletes the node the built-in has
// resolved, the built-in reports the node as an invalid reference instead of working on the freed node.
TEST_F(FlexpanelGameRun, ConversionsThatDeleteTheNodeLeaveTheBuiltinWithAnInvalidReference) {
    const std::string scripts = ".code bvl_Script_del_num\n.script bvl_Script_del_num\n" +
                                ScriptText::Body("flexpanel_delete_node(n)\nasm push.i 1\nasm conv.i.v\nasm ret.v\n") +
                                ".code bvl_Script_del_text\n.script bvl_Script_del_text\n" +
                                ScriptText::Body(
                                    "flexpanel_delete_node(n)\nasm push.s \"x\"\nasm conv.s.v\nasm ret.v\n");
    const std::string made = "p = flexpanel_create_node()\nn = flexpanel_create_node()\n"
                             "v = @@NewObject@@(\"valueOf\", method(-1, 100000))\n"
                             "t = @@NewObject@@(\"toString\", method(-1, 100001))\n";
    const char* const calls[] = {
        "flexpanel_node_insert_child(p, n, v)",         "flexpanel_node_insert_child(n, p, v)",
        "flexpanel_node_get_child(n, v)",
        "flexpanel_node_get_child_hash(n, v)",          "flexpanel_node_set_name(n, t)",
        "flexpanel_calculate_layout(n, v, 10, 0)",      "flexpanel_calculate_layout(n, 10, 10, v)",
        "flexpanel_node_style_set_width(n, v, 1)",      "flexpanel_node_style_set_min_width(n, 5, v)",
        "flexpanel_node_style_set_flex_basis(n, v, 1)", "flexpanel_node_style_set_flex_grow(n, v)",
        "flexpanel_node_style_set_display(n, v)",       "flexpanel_node_style_set_margin(n, 0, v)",
        "flexpanel_node_style_set_border(n, 0, v)",     "flexpanel_node_style_set_gap(n, 0, v)",
        "flexpanel_node_style_set_position(n, 0, v, 1)", "flexpanel_node_style_get_padding(n, v)",
        "flexpanel_node_style_get_gap(n, v)",           "flexpanel_node_style_get_margin(n, v)",
    };
    for (const char* call : calls) {
        const std::string out = RunScript(made + call + "\nprint(\"not reached\")\n", scripts);
        EXPECT_NE(out.find("invalid reference to (flexpanel) - requested 1 max is 2"), std::string::npos)
            << call << "\n" << out;
        EXPECT_EQ(out.find("not reached"), std::string::npos) << call << "\n" << out;
    }
}

// A game loop that chains nodes by flexpanel_node_insert_child, whichever way it grows the chain, is refused once
// the tree would pass 1000 levels, before the layout, the search, the struct writer and the recursive delete walk
// a chain deep enough to run out of stack; a tree of 1000 levels is still walked by all of them.
TEST_F(FlexpanelGameRun, InsertsThatWouldMakeATreeTooDeepAreRefused) {
    // Runs body n times, counting in global tag_i.
    auto loop = [](const std::string& tag, int n, const std::string& body) {
        const std::string i = "global." + tag + "_i";
        return tag + "_i = 0\nasm " + tag + "_top:\nasm push.v " + i + "\nasm push.i " + std::to_string(n) +
               "\nasm set.i.v lt\nasm bf " + tag + "_end\n" + body + "asm push.v " + i +
               "\nasm push.i 1\nasm add.i.v\nasm pop.v.v " + i + "\nasm b " + tag + "_top\nasm " + tag + "_end:\n";
    };
    // A chain of the given levels from root (named tag) down to its tip (tag_tip), grown downwards.
    auto chain = [&loop](const std::string& tag, int levels) {
        return tag + " = flexpanel_create_node()\n" + tag + "_tip = " + tag + "\n" +
               loop(tag, levels - 1,
                    "n = flexpanel_create_node()\nflexpanel_node_insert_child(" + tag + "_tip, n, 0)\n" + tag +
                        "_tip = n\n");
    };
    const std::string walks = "flexpanel_node_set_name(a_tip, \"tip\")\n"
                              "flexpanel_calculate_layout(a, 100, 100, 1)\n"
                              "print(flexpanel_node_get_name(flexpanel_node_get_child(a, \"tip\")))\n"
                              "s = flexpanel_node_get_struct(a)\n"
                              "flexpanel_delete_node(a, true)\n"
                              "print(\"walked\")\n";
    const std::string refused = "cannot insert child, the flexpanel tree would be deeper than 1000 levels";
    struct Case {
        const char* what;
        std::string script;
        std::string expect;
    };
    const std::vector<Case> cases = {
        {"grown downwards", chain("a", 30000) + walks, refused},
        {"grown upwards",
         "a = flexpanel_create_node()\na_tip = a\n" +
             loop("up", 30000, "n = flexpanel_create_node()\nflexpanel_node_insert_child(n, a, 0)\na = n\n") + walks,
         refused},
        {"one past the limit", chain("a", 1000) + "flexpanel_node_insert_child(a_tip, flexpanel_create_node(), 0)\n" +
                                   walks, refused},
        {"two chains joined past the limit",
         chain("a", 500) + chain("b", 501) + "flexpanel_node_insert_child(a_tip, b, 0)\n" + walks, refused},
        {"two chains joined at the limit",
         chain("a", 500) + chain("b", 500) + "flexpanel_node_insert_child(a_tip, b, 0)\na_tip = b_tip\n" + walks,
         "tip\nwalked\n"},
    };
    for (const Case& c : cases) {
        const std::string out = RunScript(c.script);
        EXPECT_NE(out.find(c.expect), std::string::npos) << c.what << "\n" << out.substr(0, 4000);
        if (c.expect == refused) EXPECT_EQ(out.find("walked"), std::string::npos) << c.what << "\n" << out;
    }
}
