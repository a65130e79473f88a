// The command-line modes without a window: --check and --dump with their
// exit codes, messages and JSON, and the usage errors.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/CommandLine.h"
#include "cli/CommandLineInfo.h"
#include "cli/FormDump.h"
#include "cli/LoadedFile.h"
#include "lang/InputStream.h"
#include "model/CheckedForms.h"
#include "model/TitleItem.h"
#include "tests/cli/StandardStreamRedirect.h"
#include "tests/support/PrivateTempDir.h"
#include "tests/support/CommandLineRun.h"

using nlohmann::json;

namespace {

// What one run of the command line left behind. The two streams are kept apart so that a test can
// check one and still require the other to be empty.
struct CRun {
    int rc = -1;
    std::string strOut;
    std::string strErr;
};

// Runs the command line inside the test process, with string streams in place of the real ones.
// The list is taken by value because the program name is put in front of it and argv needs
// writable characters.
CRun RunCli(std::vector<std::string> args) {
    args.insert(args.begin(), "kestrin");
    std::vector<char*> argv;
    // These pointers lead into the strings of args, so the list must not grow or change from here
    // until Parse has returned. That is why the program name goes in first.
    for (std::string& arg : args) argv.push_back(arg.data());
    // Ends the array as main's argv ends, but is left out of the count: {"--check", "a.ksf"} gives
    // a count of 3 and four entries.
    argv.push_back(nullptr);
    std::ostringstream out;
    std::ostringstream err;
    CRun run;
    run.rc = RunCommandLine(CCommandLineInfo::Parse(static_cast<int>(args.size()), argv.data()), out, err);
    run.strOut = out.str();
    run.strErr = err.str();
    return run;
}

// Writes strContent to a fresh file in the test's temporary folder.
std::string WriteFile(const std::string& strName, const std::string& strContent) {
    // The path depends on strName alone, so a second call with the same name gives the same path
    // and replaces the content. ErrorsAndEmptyFiles uses this to get a path back after a run.
    const std::filesystem::path path = std::filesystem::path(PrivateTempDir()) / ("kestrin_cli_" + strName);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    // Written by the string's length, so raw bytes of any value go through. The stream flushes and
    // closes when it leaves the function, before the caller can open the file.
    file << strContent;
    return path.string();
}

std::string Sample(const char* pszName) { return std::string(KESTRIN_SOURCE_DIR) + "/samples/" + pszName; }

// The message as it stands on its own, with its line end. The tests put the file's name and ": "
// before it where they compare standard error.
const char kNoFormData[] = "帳票データが含まれていません\n";

TEST(CheckMode, ExitCodesAndMessages) {
    const struct {
        const char* pszName;
        std::string strContent;
        int nExit;
        std::string strErr;
    } kCases[] = {
        {"clean", "[HEAD][/HEAD][BODY][TITLE STR=a][/BODY]", EXIT_CLI_OK, ""},
        {"page-size", "\r\n\r\n[HEAD][PAGE SIZE=B5]", EXIT_CLI_SYNTAX,
         "3行目 : 指定されたページサイズは登録されていません (B5)\n"},
        {"ends-early", "[HEAD][/HEAD][BODY]", EXIT_CLI_SYNTAX, "0行目 : ファイルが突然終了しています\n"},
        {"error-after-a-form", "[HEAD][/HEAD][BODY][/BODY]\n[HEAD][PAGE PRINT=YES]", EXIT_CLI_SYNTAX,
         "2行目 : 指定されたデフォルト印刷モードは登録されていません(YES)\n"},
        {"text-only", "no form here", EXIT_CLI_NO_FORM, kNoFormData},
        {"foreign-tag", "[END]", EXIT_CLI_NO_FORM, kNoFormData},
        {"zero-length", "", EXIT_CLI_NO_FORM, ""},
    };
    // The case name serves as file name and as failure label, so it has to be unique within the
    // table and fit for a path.
    for (const auto& c : kCases) {
        const std::string strFile = WriteFile(std::string(c.pszName) + ".ksf", c.strContent);
        const CRun run = RunCli({"--check", strFile});
        EXPECT_EQ(run.rc, c.nExit) << c.pszName;
        // The file's name, then the message as the form language has it.
        EXPECT_EQ(run.strErr, c.strErr.empty() ? "" : strFile + ": " + c.strErr) << c.pszName;
        EXPECT_EQ(run.strOut, "") << c.pszName;
    }
}

TEST(CheckMode, LargeFilesReportAndDumpAsTheReadingFromTheStart) {
    // Large enough to be read on several cores; the expected outcome is the
    // reading from the start on one.
    std::string strBatch;
    // Grows the text to at least 1,572,864 bytes (1.5 MiB). A record takes about 140 bytes, which
    // makes over ten thousand forms.
    for (int i = 0; strBatch.size() < 3 * 1024 * 1024 / 2; ++i) {
        // Each form holds three decoys for a search that looks for the start of a form by its
        // bytes: [HEAD] inside a quoted title, an escaped \[HEAD], and a "[" that is the second
        // byte of a Shift_JIS character begun by 0x81. The line ends mix CR LF, LF and a lone CR,
        // so line numbers also depend on a split falling in the right place.
        strBatch += "[HEAD]\r\n[PAGE SIZE=A4][/HEAD]\n[BODY][TITLE STR=\"[HEAD] " + std::to_string(i) +
                    "\"]\r[TABLE ROWS=1 COLS=2][TR][TD]\\[HEAD][/TD][TD]\x81[HEAD[/TD][/TR][/TABLE][/BODY]" +
                    (i % 2 ? "\r\n" : "\n");
    }
    // Copies the clean batch and inserts strBytes before the first pszBefore found at or after the
    // fraction dAt of its length. There must be such a place, since insert throws when find
    // returns npos. At 0.9999 some 157 bytes remain, more than one record, so a [TD] still
    // follows.
    auto plant = [&](double dAt, const std::string& strBytes, const char* pszBefore = "[TD]") {
        std::string str = strBatch;
        str.insert(str.find(pszBefore, static_cast<std::size_t>(dAt * static_cast<double>(str.size()))), strBytes);
        return str;
    };
    // The faults sit at the start, the middle and the end, so that they fall into different parts
    // of a divided file. The foreign tag goes before "[HEAD]" with CR LF, which matches only a
    // real start of a form: the quoted decoy is followed by a space and the escaped one by "[".
    const struct {
        const char* pszName;
        std::string strContent;
    } kCases[] = {
        {"large-clean", strBatch},
        {"large-error-first", plant(0.0, "[TR]")},
        {"large-error-middle", plant(0.5, "[TD ALIGN=UP]")},
        {"large-error-last", plant(0.9999, "[/TABLE]")},
        {"large-end-mark", plant(0.7, "\xff")},
        {"large-foreign-tag", plant(0.3, "[END]", "[HEAD]\r\n")},
    };
    for (const auto& c : kCases) {
        const std::string strPath = WriteFile(std::string(c.pszName) + ".ksf", c.strContent);
        // The reference reading. The callback drops each form at once, since only the exit code
        // and the message matter here.
        const CLoadedFile expected = CLoadedFile::Stream(strPath, [](std::unique_ptr<CForm>, int) {});
        std::ostringstream err;
        expected.Report(err);
        const CRun run = RunCli({"--check", strPath});
        EXPECT_EQ(run.rc, expected.m_nExit) << c.pszName;
        EXPECT_EQ(run.strErr, err.str()) << c.pszName;
        EXPECT_EQ(run.strOut, "") << c.pszName;

        // Every style of dump, made on several cores, as written form by form.
        for (const auto& [pszStyle, nStyle] : {std::pair{"--pretty", DUMP_STYLE_PRETTY},
                                               std::pair{"--compact", DUMP_STYLE_COMPACT},
                                               std::pair{"--lines", DUMP_STYLE_LINES}}) {
            // Builds the expected dump from the same file by handing each form to the writer as
            // the stream delivers it.
            std::ostringstream dump;
            CDumpWriter writer(dump, nStyle);
            const CLoadedFile dumped =
                CLoadedFile::Stream(strPath, [&](std::unique_ptr<CForm> pForm, int) { writer.WriteForm(*pForm); });
            // Has to come after Stream has returned: the error and whether the file was empty are
            // known only when the reading has ended.
            writer.Finish(dumped.m_result.error, !dumped.m_bEmpty);
            const CRun dumpRun = RunCli({"--dump", pszStyle, strPath});
            EXPECT_EQ(dumpRun.rc, expected.m_nExit) << c.pszName;
            EXPECT_EQ(dumpRun.strErr, err.str()) << c.pszName;
            // Compares inside EXPECT_TRUE because EXPECT_EQ would print both dumps, each of more
            // than a megabyte, on a mismatch.
            EXPECT_TRUE(dumpRun.strOut == dump.str()) << c.pszName << " " << pszStyle;
        }
        std::filesystem::remove(strPath);
    }
}

TEST(CheckMode, LargeFilesKeepTheChosenFormsAsTheReadingFromTheStart) {
    // What --export and --print keep of a file read on several cores: the
    // forms chosen by their number or their check mark, in file order.
    std::string strBatch;
    // Counts from 1 so that the title "F7" belongs to form number 7. Forms 3, 6, 9 and so on carry
    // PRINT=ON.
    for (int i = 1; strBatch.size() < 3 * 1024 * 1024 / 2; ++i) {
        strBatch += std::string("[HEAD][PAGE SIZE=A4 PRINT=") + (i % 3 == 0 ? "ON" : "OFF") +
                    "][/HEAD]\n[BODY][TITLE STR=\"F" + std::to_string(i) +
                    "\"][TABLE ROWS=1 COLS=2][TR][TD]\\[HEAD][/TD][TD]x[/TD][/TR][/TABLE][/BODY]\r\n";
    }
    std::string strBroken = strBatch;
    // Puts a second [TR] into a row that is still open, about three fifths into the text. "[TD]x"
    // occurs only at the second cell of a table, so the place is well defined.
    strBroken.insert(strBroken.find("[TD]x", strBroken.size() * 3 / 5), "[TR]");
    // Lists the titles of the forms that keep accepts, passing index + 1 as the form's number.
    // That number is right only for a list that holds the file's forms without gaps. Each form
    // must have a title, as those of the batch do.
    auto titles = [](const std::vector<std::unique_ptr<CForm>>& forms,
                     const std::function<bool(const CForm&, int)>& keep) {
        std::vector<std::string> list;
        for (std::size_t i = 0; i < forms.size(); ++i) {
            if (keep(*forms[i], static_cast<int>(i) + 1)) list.push_back(forms[i]->m_pTitle->m_strText);
        }
        return list;
    };
    // By number alone this takes forms 1, 6, 11 and so on; the check mark adds others between
    // them. It holds no state, so the same function can serve Choose and the filter over the fully
    // loaded list and must give the same answer in both.
    const auto keep = [](const CForm& form, int nFormsRead) { return IsChecked(form) || nFormsRead % 5 == 1; };
    for (const std::string& strContent : {strBatch, strBroken}) {
        const std::string strPath = WriteFile("large-chosen.ksf", strContent);
        // Load keeps the forms it reads, so its list can be filtered afterwards to give the
        // expected choice.
        const CLoadedFile expected = CLoadedFile::Load(strPath);
        const CLoadedFile chosen = CLoadedFile::Choose(strPath, keep);
        EXPECT_EQ(chosen.m_nExit, expected.m_nExit);
        EXPECT_EQ(chosen.m_strMessage, expected.m_strMessage);
        // nForms counts the forms read, not those kept, so it must agree although Choose keeps
        // fewer.
        EXPECT_EQ(chosen.m_result.nForms, expected.m_result.nForms);
        // Guards against two readings that agree because both stopped early. At roughly 136 bytes
        // a form the batch holds about 11,500, and about 6,900 of them lie before the planted
        // error.
        EXPECT_GT(chosen.m_result.nForms, 1000);
        // The chosen list has gaps, so its indexes no longer give the numbers in the file. It is
        // therefore taken whole, and keep is applied only to the complete list.
        EXPECT_EQ(titles(chosen.m_result.forms, [](const CForm&, int) { return true; }),
                  titles(expected.m_result.forms, keep));
        std::filesystem::remove(strPath);
    }
}

TEST(CheckMode, UnreadableFilesNameTheFileAndReason) {
    const std::string strMissing = std::string(PrivateTempDir()) + "/kestrin_cli_missing.ksf";
    const CRun missing = RunCli({"--check", strMissing});
    EXPECT_EQ(missing.rc, EXIT_CLI_IO);
    EXPECT_NE(missing.strErr.find(strMissing), std::string::npos) << missing.strErr;
    // The system's text for ENOENT in the C locale.
    EXPECT_NE(missing.strErr.find("No such file or directory"), std::string::npos) << missing.strErr;

    // On Linux a directory can be opened for reading and fails only at the read, so a successful
    // open alone does not show that the input is a file.
    const CRun directory = RunCli({"--dump", PrivateTempDir()});
    EXPECT_EQ(directory.rc, EXIT_CLI_IO);
    EXPECT_NE(directory.strErr.find("Is a directory"), std::string::npos) << directory.strErr;
    // A failed input must not leave the beginning of a dump on standard output.
    EXPECT_EQ(directory.strOut, "");
}

TEST(DumpMode, MonthlyReportSample) {
    const CRun run = RunCli({"--dump", Sample("monthly-report.ksf")});
    ASSERT_EQ(run.rc, EXIT_CLI_OK) << run.strErr;
    EXPECT_EQ(run.strErr, "");
    const json expected = json::parse(R"j({
      "forms": [{
        "title": "Monthly report", "print": true, "startPage": 1, "endPage": 2, "printRange": false,
        "pages": [
          {"paper": "A4", "orientation": "landscape",
           "margins": {"top": 15.0, "left": 20.0, "bottom": 15.0, "right": 20.0},
           "items": [{"kind": "title", "align": "center", "y": 0.0,
                      "font": {"face": "mincho", "size": 7.0}, "text": "Monthly report"}]},
          {"paper": "A4", "orientation": "landscape",
           "margins": {"top": 15.0, "left": 20.0, "bottom": 15.0, "right": 20.0},
           "items": [{"kind": "title", "align": "left", "y": 0.0,
                      "font": {"face": "mincho", "size": 5.0}, "text": "Details"}]}
        ]}],
      "error": null, "message": null})j");
    json actual = json::parse(run.strOut);
    // Checked by itself and then removed, so that the rest can be compared as one value with the
    // literal above.
    EXPECT_EQ(actual["schema"], "urn:kestrin:dump:1");
    actual.erase("schema");
    // The library compares numbers by value and keeps the members of an object sorted by key.
    // Neither 15 against 15.0 nor a changed order would show here, which is why the order is
    // looked up in the raw text below.
    EXPECT_EQ(actual, expected);
    // Members come in the documented order.
    EXPECT_LT(run.strOut.find("\"forms\""), run.strOut.find("\"error\""));
    EXPECT_LT(run.strOut.find("\"title\""), run.strOut.find("\"pages\""));
}

TEST(DumpMode, OrderListSampleTable) {
    const CRun run = RunCli({"--dump", Sample("order-list.ksf")});
    ASSERT_EQ(run.rc, EXIT_CLI_OK) << run.strErr;
    const json dump = json::parse(run.strOut);
    const json& items = dump["forms"][0]["pages"][0]["items"];
    // Indexing a const json does not check that the element exists, so the size is asserted before
    // the first access. The same holds for the cells further down.
    ASSERT_EQ(items.size(), 1u);
    const json& table = items[0];
    EXPECT_EQ(table["kind"], "table");
    EXPECT_EQ(table["cols"], 3);
    EXPECT_EQ(table["rows"], 3);
    EXPECT_EQ(table["left"], 0.0);
    EXPECT_EQ(table["top"], 20.0);
    EXPECT_EQ(table["width"], 110.0);
    EXPECT_EQ(table["border"], true);
    EXPECT_EQ(table["font"], json::parse(R"j({"face": "mincho", "size": 3.5})j"));
    // The widths add up to the table's width: 20 + 60 + 30 = 110.
    EXPECT_EQ(table["columnWidths"], json::parse("[20.0, 60.0, 30.0]"));
    EXPECT_EQ(table["rowHeights"], json::parse("[8.0, 8.0, 8.0]"));
    EXPECT_EQ(table["rowLines"], json::parse(R"j([{"top": "unset", "bottom": "solid"},
        {"top": "unset", "bottom": "unset"}, {"top": "unset", "bottom": "unset"}])j"));
    EXPECT_EQ(table["caption"],
              json::parse(R"j({"align": "left", "font": {"face": "mincho", "size": 4.0}, "text": "Order list"})j"));
    // Three columns by three rows, covered slots included, so the cell at (col, row) has the index
    // row * 3 + col.
    ASSERT_EQ(table["cells"].size(), 9u);
    // The positions of a cell count from the table's own corner: its top is 0 although the table
    // lies at 20.
    EXPECT_EQ(table["cells"][0], json::parse(R"j({"col": 0, "row": 0, "state": "defined", "colSpan": 1,
        "rowSpan": 1, "align": "center", "valign": "center", "font": {"face": "mincho", "size": 3.5},
        "text": "No.", "lines": {"top": "solid", "bottom": "solid", "left": "solid", "right": "solid"},
        "left": 0.0, "top": 0.0, "right": 20.0, "bottom": 8.0, "spanRight": 20.0, "spanBottom": 8.0})j"));
    // Row-major order: slot (0, 2) is covered by the cell holding 1.
    EXPECT_EQ(table["cells"][6]["col"], 0);
    EXPECT_EQ(table["cells"][6]["row"], 2);
    EXPECT_EQ(table["cells"][6]["state"], "covered");
    EXPECT_EQ(table["cells"][7]["text"], "Total\n(tax included)");
    EXPECT_EQ(table["cells"][7]["lines"]["right"], "null");  // inside its span
    // Slot 8 lies under the span of cell 7, and its right side is the outer edge of that span, so
    // the line is found here.
    EXPECT_EQ(table["cells"][8]["lines"]["right"], "dash");
    // Cell 7 is (1, 2) and reaches over columns 1 and 2: 20 + 60 + 30 = 110.
    EXPECT_EQ(table["cells"][7]["spanRight"], 110.0);
    // Cell 3 is (0, 1). It starts at 8 and reaches over two rows of 8, so it ends at 24 and covers
    // slot 6.
    EXPECT_EQ(table["cells"][3]["spanBottom"], 24.0);
}

TEST(DumpMode, ErrorsAndEmptyFiles) {
    const CRun error = RunCli({"--dump", WriteFile("dump-error.ksf",
                                                "[HEAD][/HEAD][BODY][TITLE STR=\"\x8C\x8E\x95\xF1\"][/BODY]\n"
                                                "[HEAD][/HEAD][BODY][TITLE STR=x][TABLE ROWS=2][SIZE ROW=1,2,3]")});
    EXPECT_EQ(error.rc, EXIT_CLI_SYNTAX);
    // WriteFile is called here only for the path, and it empties the file. This works because the
    // run above has already read it.
    EXPECT_EQ(error.strErr, WriteFile("dump-error.ksf", "") + ": 2行目 : 表の要素の大きさが，表の大きさより大きいです (])\n");
    // The dump's own message is the form language's alone.
    const json dump = json::parse(error.strOut);
    // The form in which the error occurred is left out; only the one completed before it is
    // dumped.
    ASSERT_EQ(dump["forms"].size(), 1u);
    EXPECT_EQ(dump["forms"][0]["title"], "月報");
    EXPECT_EQ(dump["error"], json::parse(R"j({"code": 17, "line": 2, "text": "]",
        "message": "2行目 : 表の要素の大きさが，表の大きさより大きいです (])"})j"));
    // "message" stays null when there is an error, since the error object carries its own message.
    // It is filled for a file that has text but no form, as the next run shows.
    EXPECT_EQ(dump["message"], nullptr);

    const CRun noForm = RunCli({"--dump", WriteFile("dump-none.ksf", "text")});
    EXPECT_EQ(noForm.rc, EXIT_CLI_NO_FORM);
    EXPECT_EQ(noForm.strErr, WriteFile("dump-none.ksf", "text") + ": " + kNoFormData);
    EXPECT_EQ(json::parse(noForm.strOut), json::parse(R"j({"schema": "urn:kestrin:dump:1", "forms": [], "error": null,
                                                          "message": "帳票データが含まれていません"})j"));

    // A file of no bytes has the same exit code as one without a form, but it is silent on
    // standard error and its "message" is null.
    const CRun empty = RunCli({"--dump", WriteFile("dump-empty.ksf", "")});
    EXPECT_EQ(empty.rc, EXIT_CLI_NO_FORM);
    EXPECT_EQ(empty.strErr, "");
    EXPECT_EQ(json::parse(empty.strOut),
              json::parse(R"j({"schema": "urn:kestrin:dump:1", "forms": [], "error": null, "message": null})j"));

    // A form without a title dumps null; every text is valid UTF-8.
    const CRun untitled =
        RunCli({"--dump", WriteFile("dump-untitled.ksf", "[HEAD][/HEAD][BODY][TABLE][TR][TD]\x85\x40[/TD][/TR][/TABLE][/BODY]")});
    ASSERT_EQ(untitled.rc, EXIT_CLI_OK) << untitled.strErr;
    const json untitledDump = json::parse(untitled.strOut);
    EXPECT_EQ(untitledDump["forms"][0]["title"], nullptr);
    // Only the byte 0x85 becomes U+FFFD (EF BF BD in UTF-8). The 0x40 after it is kept as "@" and
    // not swallowed as the second half of a character.
    EXPECT_EQ(untitledDump["forms"][0]["pages"][0]["items"][0]["cells"][0]["text"], "\xEF\xBF\xBD@");
}

TEST(DumpMode, NumbersAreWrittenAsTheJsonLibraryWritesThem) {
    // The dump writes most numbers by a quick way of its own; every value
    // must come out as the library's shortest form, which the reference
    // dumps were made with.
    std::vector<double> values = {0.0, -0.0, 0.001, -0.001, 0.0009999, 0.1, 0.2, 0.3, 0.7, 1.0, 2.675, 3.5, 20.0,
                                  99.999, 123456.789, 999999999.999, 1e9, 1e9 - 0.0005, 0.0015, 1e-4, 1e15, 1e16,
                                  1e21, 1e300, -1e308, 5e-324, 2.2250738585072014e-308, 1.0 / 3.0, 4503599627370496.0,
                                  0.125, 0.5, 1024.0};
    // A fixed seed, so that a failing value comes up again in the next run.
    std::mt19937_64 random(20261218);
    // Each round adds up to nine values, about 1.8 million in all.
    for (int i = 0; i < 200000; ++i) {
        // Thousandths of every size in the quick way's range, the doubles
        // a few steps beside them, and any bits at all.
        const std::uint64_t nThousandths = random() % (std::uint64_t{1} << (1 + random() % 40));
        // The modulus runs from 2 to 2^40, chosen by its number of bits, so small values are as
        // well represented as large ones. A draw of 2675 gives 2.675, and the largest lie near
        // 1.1e9.
        const double d = static_cast<double>(nThousandths) / 1000.0;
        values.push_back(d);
        values.push_back(-d);
        for (int nSteps = 1; nSteps <= 3; ++nSteps) {
            // Adding to the bit pattern of a finite double moves it to a neighbouring double,
            // which usually needs many more digits than the thousandth itself.
            values.push_back(std::bit_cast<double>(std::bit_cast<std::uint64_t>(d) + nSteps));
            // For d = 0 the subtraction wraps round to a pattern of nearly all ones, which is a
            // NaN. The check in the comparing loop drops such values.
            values.push_back(std::bit_cast<double>(std::bit_cast<std::uint64_t>(d) - nSteps));
        }
        const double dAny = std::bit_cast<double>(random());
        // Random bits can also form an infinity or a NaN, for which JSON has no number.
        if (std::isfinite(dAny)) values.push_back(dAny);
    }
    int nWrong = 0;
    for (const double d : values) {
        if (!std::isfinite(d)) continue;
        char achExpected[64];
        char achActual[64];
        // Neither function ends its text with a null. Both return the position after the last
        // character, so the length comes from the difference.
        const std::string_view expected(achExpected,
                                        nlohmann::detail::to_chars(achExpected, achExpected + 64, d) - achExpected);
        const std::string_view actual(achActual, FormatDumpNumber(achActual, d) - achActual);
        // The order of the two conditions matters: each mismatch is counted, but only the first
        // ten are printed.
        if (actual != expected && ++nWrong <= 10) ADD_FAILURE() << expected << " written as " << actual;
    }
    EXPECT_EQ(nWrong, 0);
}

TEST(DumpMode, SamplesReadCleanlyAndTheStoredOneEqualsItsPlainForm) {
    for (const char* pszName :
         {"monthly-report.ksf", "order-list.ksf", "monthly-sales.ksf", "invoice-batch.ksf", "stored-invoice.ksf"}) {
        const CRun run = RunCli({"--check", Sample(pszName)});
        EXPECT_EQ(run.rc, EXIT_CLI_OK) << pszName << ": " << run.strErr;
    }
    const CRun plain = RunCli({"--dump", Sample("invoice-batch.ksf")});
    const CRun stored = RunCli({"--dump", Sample("stored-invoice.ksf")});
    ASSERT_EQ(plain.rc, EXIT_CLI_OK);
    // Compared as text, so the order of members and the way numbers are written must agree too,
    // not only the parsed values.
    EXPECT_EQ(stored.strOut, plain.strOut);
    const json dump = json::parse(plain.strOut);
    ASSERT_EQ(dump["forms"].size(), 3u);
    EXPECT_EQ(dump["forms"][0]["title"], "請求書");
    EXPECT_EQ(dump["forms"][1]["print"], false);
}

TEST(Inputs, DevicesAreRefusedAtOnceInEveryMode) {
    const std::string strOut = std::string(PrivateTempDir()) + "/kestrin_cli_device.pdf";
    // /dev/zero and /dev/urandom never come to an end, so a reader that waits for one would hang.
    // /dev/null would look like an empty file if its kind were not checked.
    for (const char* pszDevice : {"/dev/zero", "/dev/null", "/dev/urandom"}) {
        for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
                 {"--check", pszDevice}, {"--dump", pszDevice}, {"--export", strOut, pszDevice}}) {
            const CRun run = RunCli(args);
            EXPECT_EQ(run.rc, EXIT_CLI_IO) << args[0] << " " << pszDevice;
            EXPECT_EQ(run.strErr, std::string(pszDevice) + ": a device, not a file\n") << args[0];
            EXPECT_EQ(run.strOut, "") << args[0];
        }
        // Also as standard input.
        CStandardStreamRedirect input(STDIN_FILENO, pszDevice, O_RDONLY);
        // "-" names standard input, which messages call "(standard input)" in the place of a path.
        const CRun run = RunCli({"--check", "-"});
        EXPECT_EQ(run.rc, EXIT_CLI_IO) << pszDevice;
        EXPECT_EQ(run.strErr, "(standard input): a device, not a file\n");
    }
    // The export has to refuse its input before it creates the output file.
    EXPECT_FALSE(std::filesystem::exists(strOut));
}

TEST(Inputs, StandardInputAndPipesAreReadLikeFiles) {
    const std::string strForm = "[HEAD][/HEAD][BODY][TITLE STR=\"piped\"][/BODY]";
    {
        // Each redirection has its own block, so that the next one starts only after the last has
        // been destroyed.
        CStandardStreamRedirect input(STDIN_FILENO, WriteFile("stdin.ksf", strForm), O_RDONLY);
        const CRun run = RunCli({"--dump", "-"});
        ASSERT_EQ(run.rc, EXIT_CLI_OK) << run.strErr;
        EXPECT_EQ(json::parse(run.strOut)["forms"][0]["title"], "piped");
    }
    {
        // A syntax error read from standard input still names its line.
        CStandardStreamRedirect input(STDIN_FILENO, WriteFile("stdin-bad.ksf", "\n[HEAD][PAGE SIZE=B5]"), O_RDONLY);
        const CRun run = RunCli({"--check", "-"});
        EXPECT_EQ(run.rc, EXIT_CLI_SYNTAX);
        EXPECT_EQ(run.strErr, "(standard input): 2行目 : 指定されたページサイズは登録されていません (B5)\n");
    }

    // A pipe handed over by name, as a shell's "<(...)" does.
    int afd[2];
    ASSERT_EQ(::pipe(afd), 0);
    // Nobody reads yet, but these few dozen bytes fit into the pipe's buffer, so the write does
    // not block.
    ASSERT_EQ(::write(afd[1], strForm.data(), strForm.size()), static_cast<ssize_t>(strForm.size()));
    ::close(afd[1]);
    // The write end had to be closed first. As long as this process held it open, the reader would
    // wait for more data and never see the end.
    const CRun piped = RunCli({"--check", "/dev/fd/" + std::to_string(afd[0])});
    ::close(afd[0]);
    EXPECT_EQ(piped.rc, EXIT_CLI_OK) << piped.strErr;

    // An empty pipe holds no form and says so, unlike a file of no bytes.
    ASSERT_EQ(::pipe(afd), 0);
    ::close(afd[1]);
    const CRun empty = RunCli({"--check", "/dev/fd/" + std::to_string(afd[0])});
    ::close(afd[0]);
    EXPECT_EQ(empty.rc, EXIT_CLI_NO_FORM);
}

TEST(Inputs, ANamedPipeIsReadWhenItsWriterComesAndGivenUpWithoutOne) {
    // The process number keeps test programs running side by side apart. A pipe left under this
    // name has to go first, because mkfifo fails on an existing path.
    const std::string strFifo = std::string(PrivateTempDir()) + "/kestrin_cli_" + std::to_string(::getpid()) + ".fifo";
    ::unlink(strFifo.c_str());
    ASSERT_EQ(::mkfifo(strFifo.c_str(), 0600), 0);
    // Opening a named pipe for writing blocks until a reader has it open, so it does no harm if
    // the run below starts later than the pause allows for. The temporary stream closes at the end
    // of its statement, which gives the reader its end of file.
    std::thread writer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        std::ofstream(strFifo) << "[HEAD][/HEAD][BODY][TITLE STR=late][/BODY]";
    });
    const CRun run = RunCli({"--check", strFifo});
    writer.join();
    EXPECT_EQ(run.rc, EXIT_CLI_OK) << run.strErr;

    // Nobody writes: the open gives up after the wait instead of hanging.
    try {
        // Uses the stream class directly, so that the test can pass a short wait of its own.
        CFileInputStream stream(strFifo, 100);
        // Reached only when the constructor returns, which it must not do here.
        ADD_FAILURE() << "a pipe without a writer was opened";
    } catch (const CInputError& e) {
        EXPECT_EQ(std::string(e.what()), strFifo + ": nothing was written to the pipe");
    }
    ::unlink(strFifo.c_str());
}

TEST(CommandLine, ModesAndUsageErrors) {
    const std::string strFile = WriteFile("usage.ksf", "[HEAD][/HEAD][BODY][/BODY]");
    // These open the window: none of them is a mode of the command line.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{{}, {strFile}, {"/p"}, {"--"}}) {
        // This form of Parse takes the arguments without the program name, unlike the argv that
        // RunCli builds.
        const CCommandLineInfo info = CCommandLineInfo::Parse(args);
        EXPECT_TRUE(info.NeedsWindow() && !info.OnlyReads()) << (args.empty() ? "" : args[0]);
    }

    // The package's version, as the build knows it, in the GNU form.
    std::ifstream lists(std::string(KESTRIN_SOURCE_DIR) + "/CMakeLists.txt");
    // The extra parentheses round the first iterator keep the line from being read as the
    // declaration of a function. The empty braces stand for the end of the stream.
    const std::string strLists((std::istreambuf_iterator<char>(lists)), {});
    std::smatch version;
    // The match refers to positions in strLists, so that string must stay alive and unchanged
    // while version is used.
    ASSERT_TRUE(std::regex_search(strLists, version, std::regex(R"(project\(Kestrin VERSION ([0-9.]+))")));
    // "--vers" checks that a long option may be shortened as long as it remains clear which one is
    // meant.
    for (const char* pszSwitch : {"--version", "-V", "--vers"}) {
        const CRun run = RunCli({pszSwitch});
        EXPECT_EQ(run.rc, EXIT_CLI_OK);
        EXPECT_EQ(run.strOut.substr(0, run.strOut.find('\n')), "kestrin (Kestrin) " + version[1].str());
        EXPECT_NE(run.strOut.find("\nCopyright (C) "), std::string::npos) << run.strOut;
        EXPECT_NE(run.strOut.find("\nLicense: LicenseRef-Kestrin"), std::string::npos) << run.strOut;
    }
    const CRun help = RunCli({"-h"});
    EXPECT_EQ(help.rc, EXIT_CLI_OK);
    EXPECT_NE(help.strOut.find(CCommandLineInfo::UsageText()), std::string::npos);
    for (const char* pszGroup : {"\nThe window:\n", "\nChecking and dumping:\n", "\nExport (--export OUT FILE)",
                                 "\nPrinting without a window (--print FILE)"}) {
        EXPECT_NE(help.strOut.find(pszGroup), std::string::npos) << pszGroup;
    }
}

// Every mode run here with a value after "=", with a usage error and with a
// file that fails: the exit code, and the one line that names what is wrong.
TEST(CommandLine, EveryModeTakesValuesAfterEqualsAndSaysWhatIsWrongInOneLine) {
    const std::string strGood = WriteFile("modes-good.ksf", "[HEAD][/HEAD][BODY][TITLE STR=a][/BODY]");
    const std::string strBad = WriteFile("modes-bad.ksf", "\n[HEAD][PAGE SIZE=B5]");
    const std::string strOut = std::string(testing::TempDir()) + "/kestrin_cli_modes.png";
    const std::string strPdf = std::string(testing::TempDir()) + "/kestrin_cli_modes.pdf";
    const std::string strSyntax = ": 2行目 : 指定されたページサイズは登録されていません (B5)";
    const std::string strTry = ". Try 'kestrin --help'";
    // A full name wins over longer names that begin with it: "--form=1" is accepted although
    // --forms and --format exist, while "--fo" fits all three and is refused.
    const struct {
        std::vector<std::string> args;
        int nExit;
        std::string strErr;  // the whole of standard error, one line
    } kCases[] = {
        // Values after "=" and as the next argument, and shortened names.
        {{"--check", strGood}, EXIT_CLI_OK, ""},
        {{"--dump", "--lines", strGood}, EXIT_CLI_OK, ""},
        {{"--dum", "--comp", strGood}, EXIT_CLI_OK, ""},
        {{"--export", strOut, strGood, "--dpi=12", "--zoom", "0.5", "--form=1", "--page=1", "-q"}, EXIT_CLI_OK, ""},
        {{"--export", "--format=pdf", "--forms=1", "--jobs=1", "--", "-", strGood}, EXIT_CLI_OK, ""},
        // Usage errors: one line, then the pointer to --help.
        {{"--check", strGood, "--dpi=12"}, EXIT_CLI_USAGE, "kestrin: --dpi applies to --export only" + strTry},
        {{"--dump", "--pretty", "--lines", strGood}, EXIT_CLI_USAGE,
         "kestrin: --pretty and --lines cannot be used together" + strTry},
        {{"--dump", "--check", strGood}, EXIT_CLI_USAGE, "kestrin: --dump and --check cannot be used together" + strTry},
        {{"--check"}, EXIT_CLI_USAGE, "kestrin: --check needs FILE" + strTry},
        {{"--export", strOut, strGood, "--dpi=lots"}, EXIT_CLI_USAGE, "kestrin: bad value for --dpi: 'lots'" + strTry},
        {{"--export", strPdf, strGood, "--form=5"}, EXIT_CLI_USAGE,
         "kestrin: --form applies to PNG and SVG output, not to " + strPdf +
             " (--forms 5 chooses the forms of a PDF or PostScript file)" + strTry},
        {{"--export", strOut, strGood, "--forms", "2"}, EXIT_CLI_USAGE,
         "kestrin: --forms applies to PDF and PostScript output, not to " + strOut +
             " (--form N chooses the form of a PNG or SVG)" + strTry},
        {{"--export", strOut, strGood, "--fo=1"}, EXIT_CLI_USAGE,
         "kestrin: option --fo is ambiguous: --format, --forms, --form" + strTry},
        {{"--frobnicate"}, EXIT_CLI_USAGE, "kestrin: unknown option: --frobnicate" + strTry},
        {{"--check", strGood, "extra"}, EXIT_CLI_USAGE, "kestrin: unexpected argument extra" + strTry},
        {{"--check=" + strGood}, EXIT_CLI_USAGE, "kestrin: --check takes no value" + strTry},
        // A file that fails: its name first.
        {{"--check", strBad}, EXIT_CLI_SYNTAX, strBad + strSyntax},
        {{"--dump", "--compact", strBad}, EXIT_CLI_SYNTAX, strBad + strSyntax},
        {{"--export", strOut, strBad, "--dpi=12"}, EXIT_CLI_SYNTAX, strBad + strSyntax},
        {{"--check", strGood + ".missing"}, EXIT_CLI_IO, strGood + ".missing: No such file or directory"},
    };
    for (const auto& c : kCases) {
        const CRun run = RunCli(c.args);
        const std::string strArgs = testing::PrintToString(c.args);
        EXPECT_EQ(run.rc, c.nExit) << strArgs << ": " << run.strErr;
        // The whole stream is compared with its single line end, so a second message fails the
        // test just as a missing one does.
        EXPECT_EQ(run.strErr, c.strErr.empty() ? "" : c.strErr + "\n") << strArgs;
        // Standard output is checked for usage errors only. Other cases may write there rightly,
        // such as a dump or the PDF exported to "-".
        if (c.nExit == EXIT_CLI_USAGE) {
            EXPECT_EQ(run.strOut, "") << strArgs;
        }
    }
    // Removing a file that does not exist is no error. The PDF path appears only in a case that
    // ends as a usage error, so there is normally nothing to remove.
    std::filesystem::remove(strOut);
    std::filesystem::remove(strPdf);
}

// --dump --lines: one object a line, which put together are the dump.
TEST(DumpMode, LinesAndCompactHoldTheSameDump) {
    const std::string strFile = Sample("invoice-batch.ksf");
    // The indented dump is the reference for the other styles. Parsing removes the layout, so only
    // the content is compared.
    const json pretty = json::parse(RunCli({"--dump", "--pretty", strFile}).strOut);
    EXPECT_EQ(json::parse(RunCli({"--dump", "--compact", strFile}).strOut), pretty);
    const CRun compact = RunCli({"--dump", strFile});
    EXPECT_EQ(std::count(compact.strOut.begin(), compact.strOut.end(), '\n'), 1) << "not on one line";

    std::istringstream lines(RunCli({"--dump", "--lines", strFile}).strOut);
    std::string strLine;
    ASSERT_TRUE(std::getline(lines, strLine));
    // The first line holds the schema and nothing else. The doubled braces make an object; a
    // single pair would make an array of two strings.
    EXPECT_EQ(json::parse(strLine), json({{"schema", "urn:kestrin:dump:1"}}));
    json forms = json::array();
    json end;
    while (std::getline(lines, strLine)) {
        const json line = json::parse(strLine);
        // end stays null until the closing line has been read, so a line of either kind after it
        // stops the test here.
        ASSERT_TRUE(end.is_null()) << "a line after the last";
        if (line.contains("form")) {
            ASSERT_EQ(line.size(), 1u);
            forms.push_back(line["form"]);
        } else {
            end = line;
        }
    }
    // With a single form, the loop would not show that forms are split over several lines.
    ASSERT_GT(forms.size(), 1u);
    EXPECT_EQ(forms, pretty["forms"]);
    // The closing line holds exactly these two members, also when both are null.
    EXPECT_EQ(end, json({{"error", pretty["error"]}, {"message", pretty["message"]}}));
}

}  // namespace
