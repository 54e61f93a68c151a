// The manual pages cannot drift from the programs: the options are taken from
// the usage texts the programs print, the keys from the door's own table.
#include <stdio.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "tests/support/temp_dir.hpp"
#include "text/qlb_config.hpp"

namespace qlb {
namespace {

const std::string kManDir = QLB_MAN_DIR;

// Runs a shell command: its standard output and error together, and its
// exit status in `status` (-1 when it could not be started).
std::string run(const std::string& command, int* status = nullptr) {
  std::string out;
  if (status) *status = -1;
  FILE* p = ::popen((command + " 2>&1").c_str(), "r");
  if (!p) return out;
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  const int raw = ::pclose(p);
  if (status && WIFEXITED(raw)) *status = WEXITSTATUS(raw);
  return out;
}

// A roff line as it reads: escapes for minus, fonts and quotes resolved.
std::string plain(std::string line) {
  static const std::pair<std::regex, const char*> kEscapes[] = {
      {std::regex(R"(\\-)"), "-"},     {std::regex(R"(\\f[BIRP])"), ""},
      {std::regex(R"(\\&)"), ""},      {std::regex(R"(\\\(lq|\\\(rq)"), "\""},
      {std::regex(R"(\\c$)"), ""},     {std::regex(R"(\\e)"), "\\"}};
  for (const auto& [pattern, text] : kEscapes) line = std::regex_replace(line, pattern, text);
  return line;
}

// The words of the tags of a page's tagged paragraphs (the line after each
// .TP): the names the page has an entry for.
std::set<std::string> entry_words(const std::string& page) {
  std::istringstream in(test::read_file(kManDir + "/" + page));
  std::set<std::string> words;
  std::string line;
  bool tag_next = false;
  while (std::getline(in, line)) {
    if (tag_next) {
      std::string text = plain(line);
      if (text.size() > 1 && text[0] == '.') text = text.substr(text.find(' ') + 1);
      std::istringstream parts(std::regex_replace(text, std::regex(R"([",|])"), " "));
      for (std::string w; parts >> w;) words.insert(w);
    }
    tag_next = line.rfind(".TP", 0) == 0;
  }
  return words;
}

// The options a usage text names: "-D", "-?", "--wait", ...
std::set<std::string> usage_options(const std::string& usage) {
  static const std::regex kOption(R"((?:^|[\s\[|,])(--?[A-Za-z?][A-Za-z-]*))");
  std::set<std::string> options;
  for (std::sregex_iterator it(usage.begin(), usage.end(), kOption), end; it != end; ++it)
    options.insert((*it)[1]);
  return options;
}

TEST(ManPages, EveryOptionInTheUsageHasAnEntry) {
  test::TempDir dir;  // QLB-SORT may take an odd argument for its directory
  const std::string in_dir = "cd " + dir.path() + " && ";
  const struct {
    const char* page;
    std::string usage;  // the program's usage text, as it prints it
  } cases[] = {
      {"QLB.1", run(in_dir + QLB_PATH " --help")},
      // The usage for a wrong command line, and whatever --help prints.
      {"QLB-SORT.1", run(in_dir + QLB_SORT_PATH " --no-such-option a b") +
                         run(in_dir + QLB_SORT_PATH " --help")},
      {"QLB-NET.1", run(in_dir + QLB_NET_PATH " --no-such-option a b") +
                        run(in_dir + QLB_NET_PATH " --help")},
  };
  for (const auto& c : cases) {
    const std::set<std::string> options = usage_options(c.usage);
    const std::set<std::string> entries = entry_words(c.page);
    EXPECT_TRUE(std::regex_search(c.usage, std::regex("usage: ", std::regex::icase)))
        << c.page << ": the program printed no usage:\n" << c.usage;
    for (const std::string& option : options)
      EXPECT_TRUE(entries.count(option))
          << c.page << " has no entry for " << option << ", which the usage names:\n"
          << c.usage;
  }
}

TEST(ManPages, EveryConfigurationKeyHasAnEntry) {
  const std::vector<std::string> keys = QlbConfig::known_keys();
  ASSERT_FALSE(keys.empty());
  // QLB.CFG(5) describes each key; QLB(1) lists them in brief.
  for (const char* page : {"QLB.CFG.5", "QLB.1"}) {
    const std::set<std::string> entries = entry_words(page);
    for (const std::string& key : keys)
      EXPECT_TRUE(entries.count(key)) << page << " has no entry for the QLB.CFG key " << key;
  }
}

TEST(ManPages, GroffReadsThemWithoutWarnings) {
  for (const char* page : {"QLB.1", "QLB-SORT.1", "QLB-NET.1", "QLB.CFG.5"}) {
    const std::string path = kManDir + "/" + page;
    ASSERT_TRUE(test::exists(path)) << path;
    int status;
    const std::string out = run("groff -ww -z -man " + path, &status);
    EXPECT_EQ(status, 0) << page << ": groff failed\n" << out;
    EXPECT_EQ(out, "") << page;
  }
}

}  // namespace
}  // namespace qlb
