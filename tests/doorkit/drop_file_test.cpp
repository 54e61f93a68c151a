/*
 * Checks how the text of DOOR32.SYS, DOOR.SYS and DORINFOx.DEF becomes a DropInfo, and how the
 * file is found. The first tests hand text straight to parse_drop_file(), with tables of accepted
 * and refused inputs, so no disk is involved. The later ones go through names and directories: a
 * name decides the kind, a directory is searched in order of preference, and read_drop_file() does
 * both before parsing. Failures are expected as DropFileError with a message that names the file.
 */
#include "doorkit/drop_file.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "tests/doorkit/temp_dir.hpp"

namespace qlb {
namespace {

// The last line gets its ending too, so a file cut off without one has to be written out by hand.
std::string join(const std::vector<std::string>& lines, const std::string& eol) {
  std::string s;
  for (const std::string& l : lines) s += l + eol;
  return s;
}

// A DOOR.SYS of 52 lines with the given lines (numbered from 1) replaced.
std::string door_sys(std::vector<std::pair<int, std::string>> set, int count = 52) {
  std::vector<std::string> lines(52, "0");
  lines[0] = "COM1:";
  lines[9] = "Jane Doe";
  lines[13] = "SECRET";
  // Replacement comes before the cut, so `set` may name any of the 52 lines whatever `count` is. A
  // count of 10 gives a file that ends with the caller's name.
  for (auto& [n, v] : set) lines[n - 1] = v;
  lines.resize(count);
  return join(lines, "\r\n");
}

// What parse_drop_file() should return. A handle of -1 means that the file gives no socket the
// door can use, and minutes are minutes whatever unit the file had.
struct Expect {
  std::string caller;
  bool local;
  int handle;
  int security;
  int minutes;
  bool ansi;
};

// One accepted text; `what` names the case when a check fails.
struct GoodCase {
  const char* what;
  DropKind kind;
  std::string text;
  Expect e;
};

TEST(DropFile, ReadsGoodAndOddFiles) {
  const std::string d32_full =
      "2\r\n7\r\n38400\r\nSynchronet 3.19\r\n12\r\nJohn Smith\r\nJS\r\n"
      "90\r\n45\r\n1\r\n3\r\n";
  const GoodCase cases[] = {
      {"door32 socket, CR LF", DropKind::kDoor32, d32_full, {"John Smith", false, 7, 90, 45, true}},
      {"door32 stdio, LF only",
       DropKind::kDoor32,
       "0\n-1\n0\nBBS\n1\nAnn Lee\nann\n10\n30\n1\n1\n",
       {"Ann Lee", true, -1, 10, 30, true}},
      {"door32 comm type 2 with handle -1 is stdio",
       DropKind::kDoor32,
       "2\n-1\n0\nBBS\n1\nAnn Lee\nann\n10\n30\n1\n1\n",
       {"Ann Lee", false, -1, 10, 30, true}},
      {"door32 serial handle is not ours",
       DropKind::kDoor32,
       "1\n4\n0\nBBS\n1\nAnn Lee\nann\n10\n30\n1\n1\n",
       {"Ann Lee", false, -1, 10, 30, true}},
      {"door32 seconds on line 9",
       DropKind::kDoor32,
       "2\n5\n0\nWWIV\n1\nAnn Lee\nann\n10\n3600\n1\n1\n",
       {"Ann Lee", false, 5, 10, 60, true}},
      {"door32 from WWIV: seconds even below a day",
       DropKind::kDoor32,
       "2\n5\n0\nWWIV 5.7\n1\nAnn Lee\nann\n10\n900\n1\n1\n",
       {"Ann Lee", false, 5, 10, 15, true}},
      {"door32 1440 is still minutes",
       DropKind::kDoor32,
       "2\n5\n0\nBBS\n1\nAnn Lee\nann\n10\n1440\n1\n1\n",
       {"Ann Lee", false, 5, 10, 1440, true}},
      {"door32 ASCII emulation",
       DropKind::kDoor32,
       "2\n5\n0\nBBS\n1\nAnn Lee\nann\n10\n30\n0\n1\n",
       {"Ann Lee", false, 5, 10, 30, false}},
      {"door32 ends after the name",
       DropKind::kDoor32,
       "2\n5\n0\nBBS\n1\nAnn Lee",
       {"Ann Lee", false, 5, 0, kDefaultMinutes, true}},
      {"door32 empty real name takes the alias",
       DropKind::kDoor32,
       "2\n5\n0\nBBS\n1\n\nann\n10\n30\n1\n1\n",
       {"ann", false, 5, 10, 30, true}},
      {"door32 blanks, empty lines and a DOS end mark",
       DropKind::kDoor32,
       " 2 \r\n 5\r\n\r\n\r\n\r\n  Ann Lee  \r\n\r\n\r\n\r\n\r\n\r\n\x1a",
       {"Ann Lee", false, 5, 0, kDefaultMinutes, true}},
      {"door32 negative minutes",
       DropKind::kDoor32,
       "2\n5\n0\nBBS\n1\nAnn Lee\nann\n10\n-5\n",
       {"Ann Lee", false, 5, 10, 0, true}},
      {"door.sys full",
       DropKind::kDoorSys,
       door_sys({{15, "100"}, {18, "1800"}, {19, "30"}, {20, "GR"}, {35, "Bob Jones Jr"}}),
       {"Jane Doe", false, -1, 100, 30, true}},
      {"door.sys COM0 without colon is local",
       DropKind::kDoorSys,
       door_sys({{1, "COM0"}, {19, "20"}}),
       {"Jane Doe", true, -1, 0, 20, true}},
      {"door.sys COM0: is local",
       DropKind::kDoorSys,
       door_sys({{1, "com0:"}, {19, "20"}}),
       {"Jane Doe", true, -1, 0, 20, true}},
      {"door.sys NG is plain text",
       DropKind::kDoorSys,
       door_sys({{20, "NG"}, {19, "20"}}),
       {"Jane Doe", false, -1, 0, 20, false}},
      {"door.sys 7E is plain text",
       DropKind::kDoorSys,
       door_sys({{20, "7E"}, {19, "20"}}),
       {"Jane Doe", false, -1, 0, 20, false}},
      {"door.sys seconds only (LF ends)",
       DropKind::kDoorSys,
       join({"COM1:", "0", "8", "1", "0", "Y", "Y", "Y", "Y", "Jane Doe", "", "", "", "pw", "20",
             "1", "01-01-26", "1200"},
            "\n"),
       {"Jane Doe", false, -1, 20, 20, true}},
      {"door.sys ends at the name",
       DropKind::kDoorSys,
       door_sys({}, 10),
       {"Jane Doe", false, -1, 0, kDefaultMinutes, true}},
      {"dorinfo full",
       DropKind::kDorinfo,
       "Dark Tower BBS\r\nBob\r\nJones\r\nCOM1\r\n2400 BAUD,N,8,1\r\n0\r\nJOHN\r\nSMITH\r\n"
       "Springfield\r\n1\r\n50\r\n25\r\n0\r\n",
       {"JOHN SMITH", false, -1, 50, 25, true}},
      {"dorinfo graphics 0, no FOSSIL line, LF",
       DropKind::kDorinfo,
       "BBS\nBob\nJones\nCOM0\n0 BAUD\n0\nJOHN\nSMITH\nTown\n0\n50\n25\n",
       {"JOHN SMITH", true, -1, 50, 25, false}},
      {"dorinfo ends at the first name",
       DropKind::kDorinfo,
       "BBS\nBob\nJones\nCOM1\n0 BAUD\n0\nJOHN",
       {"JOHN", false, -1, 0, kDefaultMinutes, true}},
  };
  for (const GoodCase& c : cases) {
    SCOPED_TRACE(c.what);
    // "X" stands where the path goes; it matters only for error messages.
    DropInfo d = parse_drop_file(c.kind, c.text, "X");
    EXPECT_EQ(d.caller_name, c.e.caller);
    EXPECT_EQ(d.local, c.e.local);
    EXPECT_EQ(d.handle, c.e.handle);
    EXPECT_EQ(d.security_level, c.e.security);
    EXPECT_EQ(d.minutes_left, c.e.minutes);
    EXPECT_EQ(d.ansi, c.e.ansi);
  }
}

TEST(DropFile, CarriesNamesAndNode) {
  DropInfo d32 =
      parse_drop_file(DropKind::kDoor32, "2\n5\n0\nBBS\n1\nAnn\nann\n10\n30\n1\n4\n", "X");
  EXPECT_EQ(d32.node, 4);
  EXPECT_EQ(d32.bbs_name, "") << "BBS software is not the board's name";
  EXPECT_EQ(d32.sysop_first_name, "");

  DropInfo ds =
      parse_drop_file(DropKind::kDoorSys, door_sys({{4, "2"}, {35, "Bob Jones Jr"}}), "X");
  EXPECT_EQ(ds.node, 2);
  EXPECT_EQ(ds.sysop_first_name, "Bob");
  EXPECT_EQ(ds.sysop_last_name, "Jones Jr");

  DropInfo di =
      parse_drop_file(DropKind::kDorinfo, "Dark Tower\nBob\nJones\nCOM1\n0\n0\nJo\n", "X");
  EXPECT_EQ(di.bbs_name, "Dark Tower");
  EXPECT_EQ(di.sysop_first_name, "Bob");
  EXPECT_EQ(di.sysop_last_name, "Jones");

  // A sysop with a one-word name: DOOR.SYS has the word alone, DORINFOx.DEF
  // may repeat it as the last name. Either way it is one name.
  DropInfo one_ds = parse_drop_file(DropKind::kDoorSys, door_sys({{35, "janer"}}), "X");
  DropInfo one_di =
      parse_drop_file(DropKind::kDorinfo, "Dark Tower\njaner\njaner\nCOM1\n0\n0\nJo\n", "X");
  for (const DropInfo* one : {&one_ds, &one_di}) {
    EXPECT_EQ(one->sysop_first_name, "janer");
    EXPECT_EQ(one->sysop_last_name, "");
  }
}

TEST(DropFile, NeverKeepsTheDoorSysPassword) {
  for (const std::string& text : {door_sys({{35, "Bob Jones"}}), door_sys({{15, "x"}})}) {
    try {
      DropInfo d = parse_drop_file(DropKind::kDoorSys, text, "DOOR.SYS");
      for (const std::string* f :
           {&d.caller_name, &d.bbs_name, &d.sysop_first_name, &d.sysop_last_name, &d.path})
        EXPECT_EQ(f->find("SECRET"), std::string::npos) << *f;
    } catch (const DropFileError& e) {
      EXPECT_EQ(std::string(e.what()).find("SECRET"), std::string::npos) << e.what();
    }
  }
}

// A refused text and a part of the message it must cause.
struct BadCase {
  DropKind kind;
  std::string text;
  const char* message;  // expected part of the error
};

TEST(DropFile, RefusesBrokenFilesNamingFileAndFault) {
  // Required lines and malformed numbers are refused, and the message gives the line number and
  // the field. A file that is too short is told apart from one whose line is there but empty.
  // 99999999999 does not fit an int and must be refused, not wrapped round. The cut after twelve
  // characters turns the "root:" line into "root:$y$j9T$..." so that a wrong file's contents do
  // not spill into a log.
  const BadCase cases[] = {
      {DropKind::kDoor32, "", "the file is empty"},
      {DropKind::kDoor32, "\r\n\r\n  \r\n", "the file is empty"},
      {DropKind::kDoor32, "2\n5\n0\n", "only 3 lines; line 6 (caller's real name) is missing"},
      {DropKind::kDoor32, "\x89PNG\r\n\x1a\n\x01\x02\x03\nIHDR\n\n\n", "line 1 (comm type)"},
      {DropKind::kDoor32, "7\n5\n0\nBBS\n1\nAnn\n", "line 1 (comm type) is 7, expected 0, 1 or 2"},
      {DropKind::kDoor32, "2\nfive\n0\nBBS\n1\nAnn\n", "line 2 (comm handle) is \"five\""},
      {DropKind::kDoor32, "2\n5\n0\nBBS\n1\nAnn\nann\nabc\n", "line 8 (security level)"},
      {DropKind::kDoor32, "2\n5\n0\nBBS\n1\nAnn\nann\n10\n99999999999\n", "line 9 (minutes left)"},
      {DropKind::kDoor32, "2\n5\n0\nBBS\n1\n\n\n", "lines 6 and 7 (caller's name and alias)"},
      {DropKind::kDoorSys, "COM1:\n0\n8\n1\n", "only 4 lines; line 10 (caller's name)"},
      {DropKind::kDoorSys, door_sys({{4, "node"}}), "line 4 (node)"},
      {DropKind::kDoorSys, door_sys({{15, "lots"}}), "line 15 (security level)"},
      {DropKind::kDoorSys, door_sys({{10, ""}, {36, ""}}), "line 10 (caller's name) is empty"},
      {DropKind::kDorinfo, "BBS\nBob\nJones\nCOM1\n", "line 7 (caller's first name) is missing"},
      {DropKind::kDorinfo, "BBS\nBob\nJones\nCOM1\n0\n0\nJo\nX\nT\n1\n50\nsoon\n",
       "line 12 (minutes left)"},
      // Never the line whole: at most twelve characters, controls as '?'.
      {DropKind::kDoor32, "root:$y$j9T$SecretSaltValue:19700:0:99999:7:::\n5\n0\nBBS\n1\nAnn\n",
       "line 1 (comm type) is \"root:$y$j9T$...\", not a number"},
      {DropKind::kDoor32,
       "\x1b]0;x\x07\xc2\x9b"
       "2J\n5\n0\nBBS\n1\nAnn\n",
       "line 1 (comm type) is \"]0;x???2J\""},
  };
  for (const BadCase& c : cases) {
    try {
      parse_drop_file(c.kind, c.text, "/bbs/node1/DROP");
      // Reached only if the parser took the text; without this the case would pass unnoticed.
      ADD_FAILURE() << "accepted: " << c.message;
    } catch (const DropFileError& e) {
      std::string m = e.what();
      // Searching backwards from position 0 can match only there, so this tests that the message
      // starts with the path.
      EXPECT_EQ(m.rfind("/bbs/node1/DROP: ", 0), 0u) << m;
      EXPECT_NE(m.find(c.message), std::string::npos) << m;
    }
  }
}

TEST(DropFile, KindFollowsTheNameInAnyCase) {
  // Only the last part of the path counts, so a directory called door.sys makes no drop file of
  // the readme in it. DORINFO needs a node character before the extension.
  const struct {
    const char* name;
    std::optional<DropKind> kind;
  } cases[] = {
      {"DOOR32.SYS", DropKind::kDoor32},    {"/x/door32.sys", DropKind::kDoor32},
      {"Door.Sys", DropKind::kDoorSys},     {"DORINFO1.DEF", DropKind::kDorinfo},
      {"dorinfoa.def", DropKind::kDorinfo}, {"door32.txt", std::nullopt},
      {"dorinfo.def", std::nullopt},        {"/door.sys/readme", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(drop_kind_for_name(c.name), c.kind) << c.name;
  // Nodes 1 to 9 are digits and 10 to 35 the letters A to Z, so 35 is 'A' + 25. Numbers outside
  // that range fall back to '1'.
  const std::pair<int, char> nodes[] = {{1, '1'},  {9, '9'}, {10, 'A'},
                                        {35, 'Z'}, {0, '1'}, {36, '1'}};
  for (auto [node, ch] : nodes) EXPECT_EQ(dorinfo_node_char(node), ch) << node;
}

TEST(DropFile, FindsTheFileInADirectory) {
  test::TempDir dir;
  // Nothing to choose from is an error, not an empty path.
  EXPECT_THROW(locate_drop_file(DataDir::current(), dir.path(), 1), DropFileError)
      << "empty directory";

  // The files are added from least to most preferred and none is removed, so each new one has to
  // win over those already there: DORINFO1, DORINFO for the node, DOOR.SYS, then DOOR32.SYS. The
  // names on disk vary in case on purpose.
  dir.write("dorinfo1.def", "BBS\nBob\nJones\nCOM1\n0\n0\nJo\n");
  EXPECT_EQ(locate_drop_file(DataDir::current(), dir.path(), 3), dir.path() + "/dorinfo1.def")
      << "falls back to 1";
  dir.write("DORINFO3.DEF", "BBS\nBob\nJones\nCOM1\n0\n0\nJo\n");
  EXPECT_EQ(locate_drop_file(DataDir::current(), dir.path(), 3), dir.path() + "/DORINFO3.DEF");
  dir.write("door.sys", door_sys({}));
  EXPECT_EQ(locate_drop_file(DataDir::current(), dir.path(), 3), dir.path() + "/door.sys");
  dir.write("door32.sys", "0\n-1\n0\nBBS\n1\nAnn Lee\n");
  EXPECT_EQ(locate_drop_file(DataDir::current(), dir.path(), 3), dir.path() + "/door32.sys");

  // The second path spells the name in capitals while the disk has door32.sys, so a file given by
  // its full path must be found in either case too.
  for (const std::string& path : {dir.path(), dir.path() + "/DOOR32.SYS"}) {
    DropInfo d = read_drop_file(path, 3);
    EXPECT_EQ(d.kind, DropKind::kDoor32) << path;
    EXPECT_EQ(d.caller_name, "Ann Lee") << path;
  }
}

TEST(DropFile, ReadErrorsNameTheFile) {
  test::TempDir dir;
  // Exists and can be read, so it is the name alone that gets it refused.
  std::string other = dir.write("info.txt", "2\n5\n");
  // The system's reason text is compared in full only outside Windows, where its wording differs.
  // The 20000-byte file has to be refused for its size before its content is looked at as a
  // number.
  const struct {
    std::string path;
    const char* message;
  } cases[] = {
#ifdef _WIN32
      {dir.path() + "/DOOR.SYS", "DOOR.SYS: cannot be read ("},
#else
      {dir.path() + "/DOOR.SYS", "DOOR.SYS: cannot be read (No such file or directory)"},
#endif
      {other, "info.txt: not a drop file name"},
      {dir.write("door32.sys", std::string(20000, '1')), "door32.sys: cannot be read (larger than"},
  };
  for (const auto& c : cases) {
    try {
      read_drop_file(c.path, 1);
      ADD_FAILURE() << c.path;
    } catch (const DropFileError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace qlb
