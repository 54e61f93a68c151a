/*
 * Holds the wording and colours of the help screens as constant tables, with two queries on a
 * single line of them. Small builder functions turn literals into coloured pieces and pieces into
 * lines; lines form named paragraphs, and the table at the end groups pointers to those paragraphs
 * into pages and screens. Since pages point at paragraphs instead of copying them, one paragraph
 * can stand on several screens and an edit shows on each. Paragraphs and table are const objects
 * at namespace scope, so the pointers hold for the whole run. show_help_screen draws a screen
 * taken from help_screens(), walking pages, paragraphs and lines in table order.
 */
#include "help/help_texts.hpp"

#include <algorithm>
#include <initializer_list>

namespace qlb {

// Joins the pieces in order with nothing between them, so any blank at a seam must be inside one
// of the pieces. A line without pieces gives an empty string. Colours and prompt marks are lost
// here.
std::string HelpLine::text() const {
  std::string out;
  for (const Piece& p : pieces) out += p.text;
  return out;
}

// One marked piece is enough, so a line that mixes key and text pieces counts as a prompt line; a
// line without pieces does not.
bool HelpLine::is_prompt() const {
  return std::any_of(pieces.begin(), pieces.end(), [](const Piece& p) { return p.prompt; });
}

namespace {

// Building blocks of the tables below. A line names a key or a numbered
// choice in parentheses exactly when it is written with `prompt` or holds a
// `key` piece.
Piece text(const char* t, int colour = kDefaultColour) { return {t, colour, false}; }
// Sets the prompt mark that is_prompt() looks for and that sends the piece through the prompt
// writer. It takes no colour: words that need their own colour, such as the menu names in
// kDeleteFirst, are built from text pieces and leave their line unmarked.
Piece key(const char* t) { return {t, kDefaultColour, true}; }
HelpLine plain(const char* t) { return {{text(t)}}; }
// Marks the whole line, even where a single word of it names a key. Use pieces() when part of the
// line must stay unmarked or have another colour.
HelpLine prompt(const char* t) { return {{key(t)}}; }
// The order given is the order on the screen, and the last piece is the one that ends the line.
HelpLine pieces(std::initializer_list<Piece> p) { return {p}; }

// Shared by several screens.

const Paragraph kBulletin{{
    plain("     Your Sysop may be implementing the Quilbury Bulletin. The bulletin"),
    plain("  lists the latest reviews with the date each one was entered, so you can"),
    plain("  see at a glance when the last review was added. Look for it among the"),
    plain("  bulletins of this board: it tells you whether there are new reviews to"),
    plain("  read without your having to enter Quilbury first."),
}};

// The (6) is literal text, not taken from the main menu. kEnterAdvice names the same choice, so a
// renumbered menu means changing both.
const Paragraph kColour{{
    plain("     The program is designed for a color display. If your system cam use"),
    plain("  ANSI colors (used by PCBoard) then it is suggested that you use the color"),
    prompt("  option, (6) Turn Color ON/OFF on the Main Menu. Nearly all displays in"),
    plain("  use today are able to show colors."),
}};

// Stands on the last page of both the Enter A Review and the Delete A Review screens, so its nine
// lines count towards the height of two pages.
const Paragraph kConduct{{
    plain("     It is the Sysop's task to delete those reviews that are in poor taste."),
    plain("  Profanity of any kind is not allowed, and a review that uses it will be"),
    plain("  removed. Please choose your words with care, above all when you review"),
    plain("  a book in the Adult category: describe the book and what you thought of"),
    plain("  it without going into detail that could offend. Remember that every"),
    plain("  caller to this board can read the reviews, whatever their age or taste."),
    plain("  Write the kind of review you would like to find yourself: honest, fair"),
    plain("  and clean, so that the library stays pleasant and useful for you and"),
    plain("  everyone else."),
}};

// Read A Review.

const Paragraph kReadNumber{{
    plain("     To display a review you must first enter the number of the review"),
    plain("  that is shown in front of its title in the listing. The program then"),
    plain("  loads in the review and displays it on the screen. There is a limit of"),
    plain("  20 titles per screen. If the screen is full, and you want to see more"),
    prompt("  titles, press (N)ext for the next screen and repeat the process. After"),
    plain("  reading the review you can go back to the listing to read another by"),
    prompt("  pressing (ENTER) or (E)xit to return to the Main Menu."),
}};

// The second of three paragraphs on a one-page screen: 7 + 5 + 5 lines and two empty lines between
// them make 19 rows below the title and its gap.
const Paragraph kReadMore{{
    plain("     If you want to see more than one review, all of one category with"),
    prompt("  the same type of book, choose (2) Read Subject Reviews from the Main"),
    plain("  Menu. It can also show only the reviews entered since your last visit,"),
    plain("  so you can catch up on what is new. If your terminal can display ANSI"),
    plain("  colors, please use the color option. The program is better in color."),
}};

// Read Subject Reviews.

const Paragraph kSubjectFirst{{
    plain("     First, you are prompted for the type of book that you want to see"),
    plain("  listed. Choose one of the subjects: Adult, Adventure, Airplanes,"),
    plain("  Arts and Crafts, Automobiles, Biographical, Business, Children's,"),
    plain("  Classic Novels, Computing, Cooking, Detective, Educational, Electronics,"),
    plain("  Fables, Fantasy, Food Preparation, Gardening, Health, Historical, Horror,"),
    plain("  How to, Humor, Motorcycles, Mystery, Nature, Other, Medical, Music,"),
    plain("  Religion, Romance, Science, Science Fiction, Ships, Sports and"),
    prompt("  Western. Press Choice (1 to 36) or (E)xit."),
}};

// The middle line mixes marked and unmarked pieces; text() gives "  are (1)=Fiction,
// (2)=Non-Fiction, (3)=Not Applicable, and (4)=ALL." and is_prompt() is true because of the key
// pieces.
const Paragraph kSubjectSecond{{
    plain("     Second, you are prompted for the type of book. The choices for type"),
    pieces({key("  are (1)=Fiction, (2)="), text("Non-Fiction, "),
            key("(3)=Not Applicable, and (4)=ALL.")}),
    prompt("  Press (1 to 4) or (E)xit for the Main Menu."),
}};

// The two date forms are shown in colour 6, which splits their line into five pieces. All are text
// pieces, so the line is not a prompt line.
const Paragraph kSubjectThird{{
    plain("     Third, you are prompted to enter a date. Leave date blank if you want"),
    plain("  to see every review of the subject and type that you chose. To see only"),
    plain("  the reviews that were entered since your last visit, enter"),
    pieces({text("  the date using "), text("MM-DD-YYYY", 6), text(" or "), text("MMDDYYYY", 6),
            text(". Any character may separate the")}),
    plain("  sets of digits."),
}};

// Opens the second page, continuing the First to Third steps of the page before. A caller who
// answers "E" at the page end does not see it.
const Paragraph kSubjectFourth{{
    plain("     Fourth, the program scans for all matches for the chosen categories."),
    prompt("  The first review found is displayed on the screen. Press (ENTER) to see"),
    plain("  the next one, and so on until all of them have been shown. After the"),
    plain("  last one you are back at the subject prompt, where you may choose again"),
    prompt("  or press (E)xit to return to the Main Menu."),
}};

// Enter A Review.

const Paragraph kEnterPrompts{{
    plain("     To Enter a Review you must answer the prompts as they appear on the"),
    prompt("  screen: (1) Copyright date, ten characters. (2) Title of book, sixty"),
    prompt("  characters. (3) Category, two characters, picked from the list by Choice"),
    pieces({key("  (1 to 36). (4) Type of book: 1=Fiction, "),
            text("2=Non-Fiction, 3=Not Applicable")}),
    prompt("  answered by one key press = 1 character. (5) Author's/Authors' name,"),
    prompt("  sixty characters. (6) Publisher's name, forty characters. (7) Reviewer's"),
    prompt("  name, supplied by the program, twenty nine characters. (8) Current date,"),
    plain("  supplied by the program, ten characters."),
}};

// The numbers run on from (1) to (8) in kEnterPrompts: 9 through 22 is 22 - 9 + 1 = 14 lines of
// text. kEnterEdit counts on the same numbering with its "1: to 22:", so adding or removing an
// entry shifts all three paragraphs.
const Paragraph kEnterText{{
    prompt("     (9) through (22) are up to fourteen, seventy three character, lines of"),
    prompt("  review text. Pressing (ENTER) on an empty first line leaves the text"),
    plain("  entry and returns you to the Main Menu without saving anything. Text is"),
    prompt("  taken until line fourteen is complete and (ENTER) is pressed, which"),
    prompt("  takes you to the edit screen. Once you have typed some text, (ENTER) on"),
    plain("  an empty line takes you to the edit screen sooner. You do not need to"),
    prompt("  press (ENTER) at the end of a line: line wrap moves a word that does not"),
    plain("  fit to the next line by itself, on every line but the last."),
}};

// The parentheses here enclose sample dashes, not a key, so no key piece is used. The opening one
// has colour 7 and the dashes colour 6, while the closing one begins the last piece and has the
// default colour.
const Paragraph kEnterInputs{{
    pieces({text("     Required inputs have a line of dashes "), text("(", 7), text("---", 6),
            text(") that represent the maximum")}),
    plain("  length of the input. Anything typed beyond the end of the dashes is not"),
    plain("  accepted; it is erased and the bell sounds. There are length limits on"),
    plain("  all inputs. The only keyboard character not permitted is the quote mark."),
}};

// Entries (7) and (8) are the two that kEnterPrompts describes as supplied by the program. This
// paragraph makes its page the tallest in the table: 4 + 9 + 6 lines and two empty ones between
// paragraphs are 21 rows. That page has top_gap false, so show_help_screen only clears the screen
// before it; keep the height in mind when adding lines.
const Paragraph kEnterEdit{{
    plain("     After all entries have been entered the edit screen displays all data"),
    prompt("  and is numbered (1: to 22:). You are prompted for a (Y) if the data is"),
    prompt("  correct; (Y) stores the review and returns you to the Main Menu. Press"),
    prompt("  (E)xit to end the entry without storing it and return to the Main Menu."),
    prompt("  To change an entry, type its number and press (ENTER). The prompt for"),
    plain("  that entry appears again, the same screen as when you first typed it,"),
    prompt("  and you type the entry anew. Pressing (ENTER) on a blank line there"),
    prompt("  returns you to the edit screen without a change. The reviewer's name (7)"),
    prompt("  and the date (8) cannot be changed."),
}};

// Repeats the fourteen-line limit of kEnterText and the menu number (6) of kColour in words, so it
// has to follow changes to either.
const Paragraph kEnterAdvice{{
    plain("     It is suggested that you write out your review before entering it into"),
    plain("  the program. Having it written out before you call saves your time on"),
    plain("  line and helps you keep to the fourteen lines of text. Please use color"),
    plain("  if your terminal can show it: the inputs and their dashes are far"),
    plain("  easier to see. Color is switched on and off from the Main Menu with"),
    prompt("  (6) Turn Color ON/OFF."),
}};

// The 73 characters and 14 lines are the limits given in kEnterText. The warning is a piece of its
// own because it alone is in colour 1.
const Paragraph kEnterUpload{{
    plain("     You can also do a ASCII upload directly into the main text input routine"),
    plain("  but make sure your lines do not exceed 73 characters or 14 lines. This only"),
    pieces({text("  works in the main text input, "),
            text("DO NOT TRY THIS ON THE OTHER INPUTS.", 1)}),
}};

// The three months and the daily first use are wording only; nothing here is computed from the
// rule that deletes reviews, so a change to that rule needs a change here.
const Paragraph kEnterExpiry{{
    plain("     Each entry remains posted for three months before they are deleted. On"),
    plain("  the daily first use of Quilbury the expired listings are deleted. The"),
    plain("  deletion process is to keep the reviews as current as possible."),
}};

// Delete A Review.

const Paragraph kDeleteFirst{{
    pieces({text("      First, you must get the record number from either the "), text("(", 7),
            text("R", 6), text("ead", 2), text(" A", 6)}),
    pieces({text("  Review)"), text(" listing showing the title and record number, or from the "),
            text("(", 7), text("R", 6), text("ead", 2)}),
    pieces({text("  Subject Reviews)"),
            text(" display screen. The record number is in the upper left-")}),
    prompt("  hand corner of the screen. (E)xit is from the input position."),
}};

// The confirming line is two key pieces side by side; the blank that separates them is the last
// character of the first.
const Paragraph kDeleteSecond{{
    plain("     Second, the program gets the record to confirm that you are the"),
    plain("  writer of the review. If you are not, you are returned to the number"),
    plain("  input. If you are, the record number and title are shown. Then press"),
    pieces(
        {key("  (Y) to confirm deletion or "), key("(ANY OTHER KEY) to terminate the deletion.")}),
    plain("  If you delete the record or not, you are returned to the input position."),
}};

// One row per screen reads better than one field per line.
// clang-format off
const std::array<HelpScreen, kHelpScreenCount> kScreens{{
    {20, "( Help Screen For Read A Review )", true,
     {{true, {&kReadNumber, &kReadMore, &kBulletin}}}},
    {16, "( Help Screen For Read Subject Reviews )", true,
     {{true, {&kSubjectFirst, &kSubjectSecond, &kSubjectThird}},
      {true, {&kSubjectFourth, &kColour, &kBulletin}}}},
    {18, "( Help Screen For Enter A Review )", true,
     {{true, {&kEnterPrompts, &kEnterText}},
      {false, {&kEnterInputs, &kEnterEdit, &kEnterAdvice}},
      {true, {&kEnterUpload, &kEnterExpiry, &kConduct}}}},
    {20, "( Help Screen For Delete A Review )", false,
     {{true, {&kDeleteFirst, &kDeleteSecond, &kConduct}}}},
}};
// clang-format on

}  // namespace

// Gives a reference to the one table, without a copy. Row order matters: help_screen<n> takes
// index n - 1, so help_screen<3> shows row 2, Enter A Review, and the rows must stay in the order
// of the help menu's keys. A row too many for kHelpScreenCount does not compile, but a missing one
// would leave a screen without pages at the end.
const std::array<HelpScreen, kHelpScreenCount>& help_screens() { return kScreens; }

}  // namespace qlb
