/*
 * Keeps the program's built-in texts in one constant map from identifier to UTF-8 string and hands
 * them out by reference. A text that takes values is used in two steps: LoadString finds the
 * pattern, then FormatMessageText builds a new string from it and the inserts, leaving the pattern
 * unchanged. PaperTextId comes before both, turning a paper size and direction into an identifier
 * that LoadString then resolves. The map is the only shared state besides one empty string, and
 * nothing here writes to either after they are built, so the functions can be called in any order.
 */
#include "res/Strings.h"

#include <map>

#include "model/Constants.h"

namespace {

// The map is a static inside the function, not a global, so that it is built on the first call.
// Code running during the start-up of another source file can therefore ask for a text without
// depending on the order in which globals are initialised. C++ also makes that first construction
// happen once when several threads arrive together. Callers get a const reference and cannot add
// or change rows.
const std::map<int, std::string>& Table() {
    // Placeholders come in two styles, and the row decides how its text must be filled. Rows with
    // %1 to %9 are meant for FormatMessageText; rows with %d or %u, such as IDS_LINE_PREFIX or
    // IDS_PAGE_STATUS, follow printf, and FormatMessageText would leave their markers standing. In
    // the printf rows a literal percent sign is doubled, as in "%d %%". Changing a row's style, or
    // the number or meaning of its placeholders, means changing the code that fills it as well.
    // Each identifier should have one row, since a map keeps a single entry for a key.
    static const std::map<int, std::string> table = {
        {IDS_LINE_PREFIX, "%d行目 : "},
        {IDS_NO_FORM_DATA, "帳票データが含まれていません"},
        {IDS_PAPER_NOT_SUPPORTED, "帳票に指定された用紙ｻｲｽﾞは，このﾌﾟﾘﾝﾀでｻﾎﾟｰﾄされていません"},
        {IDS_PE_SYNTAX, "文法エラーです (%1)"},
        {IDS_PE_EOF, "ファイルが突然終了しています"},
        {IDS_PE_HEAD_TAG, "ヘッダ部に不正なタグがあります (%1)"},
        {IDS_PE_PARAM, "与えられたパラメータが不正です (%1)"},
        {IDS_PE_NUMBER, "与えられた数値が不正です (%1)"},
        {IDS_PE_PAGE_SIZE, "指定されたページサイズは登録されていません (%1)"},
        {IDS_PE_PAGE_DIR, "指定されたページ方向は登録されていません (%1)"},
        {IDS_PE_ALIGN, "指定されたALIGNMENTは登録されていません (%1)"},
        {IDS_PE_VALIGN, "指定されたVALIGNMENTは登録されていません (%1)"},
        {IDS_PE_FONT, "指定されたフォントは登録されていません (%1)"},
        {IDS_PE_LINE, "指定された線種は登録されていません (%1)"},
        {IDS_PE_PRINT_MODE, "指定されたデフォルト印刷モードは登録されていません(%1)"},
        {IDS_PE_BODY_TAG, "ボディ部に不正なタグがあります (%1)"},
        {IDS_PE_TABLE_TAG, "テーブル用のタグが不正です (%1)"},
        {IDS_PE_LINE_NO_BORDER, "BORDER無しで線種が指定されています (%1)"},
        {IDS_PE_SIZE_LIST, "表の要素の大きさが，表の大きさより大きいです (%1)"},
        {IDS_PE_EXTRA_TR, "余分なTRタグがあります"},
        {IDS_PE_EXTRA_TD, "余分なTDタグがあります"},
        {IDS_PE_SPAN, "表の要素のROWSPANまたはCOLSPANの値が大きすぎます (%1)"},
        {IDS_MARGIN_OUTSIDE, "帳票データに指定されたマージンが，プリンタの印刷領域外にあるため，正常に印刷できない可能性があります．印刷を行いますか？"},
        {ID_ZOOM_IN, "帳票を拡大して表示\n拡大"},
        {ID_ZOOM_OUT, "帳票を縮小して表示\n縮小"},
        {ID_ZOOM_ACTUAL, "帳票を等倍で表示\n等倍"},
        {ID_PRINT_RANGE, "帳票の印刷範囲を設定\n印刷範囲"},
        {ID_INDICATOR_TITLE, "通行経路表"},
        {ID_INDICATOR_PAGE, "1/2 ﾍﾟｰｼﾞ"},
        {IDS_START_AFTER_END, "印刷開始ﾍﾟｰｼﾞの値が印刷終了ﾍﾟｰｼﾞの値を上回っています。"},
        {IDS_APP_TITLE, "Kestrin"},
        {IDS_IDLE_MESSAGE, "ﾚﾃﾞｨ"},
        {ID_FILE_NEW, "新規にﾌｧｲﾙを作成\n新規ﾌｧｲﾙ"},
        {ID_FILE_OPEN, "既存のﾌｧｲﾙを開く\n開く"},
        {ID_FILE_PRINT_SETUP, "ﾌﾟﾘﾝﾀ/印刷設定の変更\nﾌﾟﾘﾝﾀの設定"},
        {ID_FILE_PRINT, "作業中のﾌｧｲﾙを印刷\n印刷"},
        {ID_APP_ABOUT, "ﾌﾟﾛｸﾞﾗﾑの情報、ﾊﾞｰｼﾞｮﾝそして著作権を表示\nﾊﾞｰｼﾞｮﾝ情報"},
        {ID_APP_EXIT, "ｱﾌﾟﾘｹｰｼｮﾝを終了し、ﾌｧｲﾙの保存を指示\n終了"},
        {IDS_UNTITLED, "無題"},
        {IDS_PRINT_ON_PORT, "%1 へ出力中"},
        {IDS_PRINT_PAGE_NUM, "ﾍﾟｰｼﾞ %u"},
        {IDP_FAILED_TO_OPEN_DOC, "ﾄﾞｷｭﾒﾝﾄを開くことに失敗しました。"},
        {IDP_FAILED_TO_START_PRINT, "印刷ｼﾞｮﾌﾞを開始できませんでした。"},
        {IDP_UNREG_DONE, "ﾌｧｲﾙの種類 (.ksf) の登録 (ﾃﾞｽｸﾄｯﾌﾟ ｴﾝﾄﾘ、MIME ﾀｲﾌﾟ、ｱｲｺﾝ) は削除されました。"},
        {IDP_UNREG_FAILURE, "ﾌｧｲﾙの種類 (.ksf) の登録の一部 (ﾃﾞｽｸﾄｯﾌﾟ ｴﾝﾄﾘ、MIME ﾀｲﾌﾟ、ｱｲｺﾝ) は削除されませんでした。"},
        {IDP_PARSE_INT_RANGE, "%1 から %2 までの整数を入力してください。"},
        {IDP_PARSE_UINT, "正の整数を入力してください。"},
        {IDS_MENU_FILE, "ﾌｧｲﾙ(&F)"},
        {IDS_MENU_FILE_OPEN, "開く(&O)..."},
        {IDS_MENU_PRINT_RANGE, "印刷範囲の設定(&A)"},
        {IDS_MENU_PRINT_SETUP, "ﾌﾟﾘﾝﾀの設定(&S)..."},
        {IDS_MENU_PRINT, "印刷(&P)..."},
        {IDS_MENU_APP_EXIT, "終了(&X)"},
        {IDS_MENU_VIEW, "表示(&V)"},
        {IDS_MENU_ZOOM, "ｽﾞｰﾑ(&Z)"},
        {IDS_MENU_ZOOM_IN, "拡大(&L)"},
        {IDS_MENU_ZOOM_OUT, "縮小(&S)"},
        {IDS_MENU_ZOOM_ACTUAL, "等倍(&N)"},
        {IDS_MENU_HELP, "ﾍﾙﾌﾟ(&H)"},
        {IDS_MENU_APP_ABOUT, "ﾊﾞｰｼﾞｮﾝ情報(&A)..."},
        {IDS_POPUP_ZOOM_IN, "拡大(&L)\tCtrl+U"},
        {IDS_POPUP_ZOOM_OUT, "縮小(&S)\tCtrl+D"},
        {IDS_POPUP_ZOOM_ACTUAL, "等倍表示(&N)\tCtrl+0"},
        {IDS_PAGE_STATUS, "%d / %d ﾍﾟｰｼﾞ"},
        {IDS_LOADING_FORMS, "帳票を読み込んでいます (%1 件)"},
        {IDS_OPEN_FILTER, "Kestrin ﾌｧｲﾙ (*.ksf)"},
        {ID_ZOOM_FIT_WIDTH, "帳票を画面の幅に合わせて表示\n幅に合わせる"},
        {ID_ZOOM_FIT_PAGE, "ﾍﾟｰｼﾞ全体を画面に合わせて表示\nﾍﾟｰｼﾞに合わせる"},
        {ID_EDIT_FIND, "帳票の文字列を検索\n検索"},
        {ID_EDIT_FIND_NEXT, "次の検索結果を表示\n次を検索"},
        {ID_EDIT_FIND_PREV, "前の検索結果を表示\n前を検索"},
        {ID_CHECK_ALL, "すべての帳票にﾁｪｯｸを付ける\nすべてﾁｪｯｸ"},
        {ID_UNCHECK_ALL, "すべての帳票のﾁｪｯｸを外す\nﾁｪｯｸを外す"},
        {ID_INVERT_CHECKS, "帳票のﾁｪｯｸを反転\nﾁｪｯｸを反転"},
        {ID_CHECK_FOUND, "検索で見つかった帳票にﾁｪｯｸを付ける\n検索結果にﾁｪｯｸ"},
        {ID_INDICATOR_CHECKED, "ﾁｪｯｸ 99999 / 99999"},
        {ID_FILE_MRU_FILE1, "このﾌｧｲﾙを開く\n最近使ったﾌｧｲﾙ"},
        {IDS_MENU_FIND, "検索(&F)..."},
        {IDS_MENU_FIND_NEXT, "次を検索(&N)"},
        {IDS_MENU_FIND_PREV, "前を検索(&P)"},
        {IDS_MENU_CHECK_ALL, "すべてﾁｪｯｸ(&A)"},
        {IDS_MENU_UNCHECK_ALL, "すべてのﾁｪｯｸを外す(&U)"},
        {IDS_MENU_INVERT_CHECKS, "ﾁｪｯｸを反転(&I)"},
        {IDS_MENU_CHECK_FOUND, "検索結果の帳票にﾁｪｯｸ(&R)"},
        {IDS_MENU_ZOOM_FIT_WIDTH, "幅に合わせる(&W)"},
        {IDS_MENU_ZOOM_FIT_PAGE, "ﾍﾟｰｼﾞに合わせる(&P)"},
        {IDS_MENU_CHECKS, "ﾁｪｯｸ(&C)"},
        {IDS_ZOOM_STATUS, "%d %%"},
        {IDS_CHECKED_STATUS, "ﾁｪｯｸ %d / %d"},
        {IDS_RECENT_MISSING, "ﾌｧｲﾙ %1 が見つかりません。最近使ったﾌｧｲﾙの一覧から削除しました。"},
        {IDS_FIND_CAPTION, "検索"},
        {IDS_FIND_LABEL, "検索する文字列(&N):"},
        {IDS_FIND_EXACT, "全角/半角と大文字/小文字を区別する(&C)"},
        {IDS_FIND_BUTTON, "検索(&F)"},
        {IDS_FIND_COL_TITLE, "帳票"},
        {IDS_FIND_COL_PAGE, "ﾍﾟｰｼﾞ"},
        {IDS_FIND_COL_TEXT, "見つかった文字列"},
        {IDS_FIND_COUNT, "%1 件見つかりました"},
        {IDS_FIND_NONE, "見つかりませんでした"},
        {IDS_FIND_RESULTS, "検索結果"},
        {ID_LOAD_CANCEL, "ﾌｧｲﾙの読み込みを中止し、読み込んだ帳票だけを表示\n読み込み中止"},
        {ID_VIEW_FULL_SCREEN, "ｳｨﾝﾄﾞｳを画面全体に広げて表示\n全画面表示"},
        {ID_NEXT_FORM, "一覧の次の帳票を表示\n次の帳票"},
        {ID_PREV_FORM, "一覧の前の帳票を表示\n前の帳票"},
        {ID_FILE_RELOAD, "ﾌｧｲﾙを読み込み直す\n再読み込み"},
        {ID_EDIT_COPY, "選択した文字列をｸﾘｯﾌﾟﾎﾞｰﾄﾞにｺﾋﾟｰ\nｺﾋﾟｰ"},
        {IDS_MENU_FULL_SCREEN, "全画面表示(&U)"},
        {IDS_MENU_NEXT_FORM, "次の帳票(&X)"},
        {IDS_MENU_PREV_FORM, "前の帳票(&B)"},
        {IDS_MENU_RELOAD, "再読み込み(&R)"},
        {IDS_MENU_COPY, "ｺﾋﾟｰ(&C)"},
        {IDS_ZOOM_STATUS_FIT_WIDTH, "%d %% 幅に合わせる"},
        {IDS_ZOOM_STATUS_FIT_PAGE, "%d %% ﾍﾟｰｼﾞに合わせる"},
        {IDS_ZOOM_ACCESSIBLE, "ｽﾞｰﾑ %1"},
        {IDS_RELOAD_CHANGED, "ﾌｧｲﾙ %1 が変更されました。"},
        {IDS_RELOAD_BUTTON, "再読み込み(&R)"},
        {IDS_RELOAD_DISMISS, "閉じる"},
        {IDS_RELOAD_REMOVED, "ﾌｧｲﾙ %1 が見つかりません。"},
        {IDS_OPEN_FAILED_FILE, "%1: %2"},
        {IDS_CHECKS_WAIT_FOR_LOAD, "ﾁｪｯｸの変更はﾌｧｲﾙの読み込みが終わるまでできません"},
        {ID_FILE_EXPORT_FORM, "表示中の帳票を PDF または PostScript で保存\n帳票のｴｸｽﾎﾟｰﾄ"},
        {ID_FILE_EXPORT_CHECKED, "ﾁｪｯｸした帳票を PDF または PostScript で保存\nﾁｪｯｸした帳票のｴｸｽﾎﾟｰﾄ"},
        {ID_FILE_EXPORT_ALL, "すべての帳票を PDF または PostScript で保存\nすべての帳票のｴｸｽﾎﾟｰﾄ"},
        {ID_FILE_EXPORT_PAGE, "表示中のﾍﾟｰｼﾞを PNG または SVG で保存\nﾍﾟｰｼﾞのｴｸｽﾎﾟｰﾄ"},
        {IDS_MENU_EXPORT, "ｴｸｽﾎﾟｰﾄ(&E)"},
        {IDS_MENU_EXPORT_FORM, "表示中の帳票(&C)..."},
        {IDS_MENU_EXPORT_CHECKED, "ﾁｪｯｸした帳票(&K)..."},
        {IDS_MENU_EXPORT_ALL, "すべての帳票(&L)..."},
        {IDS_MENU_EXPORT_PAGE, "表示中のﾍﾟｰｼﾞ(&G)..."},
        {IDS_EXPORT_FILTER_FORMS, "PDF (*.pdf);;PostScript (*.ps)"},
        {IDS_EXPORT_FILTER_PAGE, "PNG (*.png);;SVG (*.svg)"},
        {IDS_EXPORTING, "%1 に書き出しています..."},
        {IDS_EXPORT_STOP, "中止"},
        {IDS_TITLE_PARTIAL, "%1 (一部)"},
        {IDS_PARTIAL_STOPPED, "読み込みを中止しました"},
        {IDS_PARTIAL_ERROR, "%1 件目の帳票でｴﾗｰ - %2"},
        {IDS_PARTIAL_STATUS, "%1 の一部だけを表示しています (%2 件): %3"},
        {IDS_STOP_LOAD_QUESTION, "ﾌｧｲﾙの読み込みを中止しますか?\n中止すると、ここまでに読み込んだ %1 件の帳票だけが残ります。"},
        {IDS_PRINT_PARTIAL,
         "%1 は最後まで読み込まれていません (%3)。\n読み込んだ %2 件の帳票のうち、ﾁｪｯｸした帳票だけが印刷されます。\n印刷しますか?"},
        {IDS_PRINT_BUTTON, "印刷(&P)"},
        {IDS_PRINTER_STATUS, "ﾌﾟﾘﾝﾀ: %1"},
        {IDS_PRINTER_DEFAULT, "既定のﾌﾟﾘﾝﾀ"},
        {IDS_TITLE_COL_TITLE, "ﾀｲﾄﾙ"},
        {IDS_TITLE_COL_PAGES, "ﾍﾟｰｼﾞ数"},
        {IDS_TITLE_COL_PAPER, "用紙"},
        {IDS_TITLE_COL_RANGE, "印刷範囲"},
        {IDS_TITLE_RANGE_ALL, "全体"},
        {IDS_TITLE_SORT_NOTE, "並べ替えは表示だけです。印刷はﾌｧｲﾙの順に行います"},
        {IDS_TITLE_SORTED, "%1 で並べ替えました。印刷はﾌｧｲﾙの順に行います"},
        {IDS_TITLE_FILE_ORDER, "ﾌｧｲﾙの順に表示しています"},
        {IDS_PAPER_MISSING_AT, "帳票 %1「%2」の用紙 %3 が ﾌﾟﾘﾝﾀ %4 にありません。"},
        {IDS_PAPER_MISSING_IN, "帳票「%1」の用紙 %2 が ﾌﾟﾘﾝﾀ %3 にありません。"},
        {IDS_PRINT_DLG_CAPTION, "印刷"},
        {IDS_PRINT_DLG_JOB_GROUP, "印刷する帳票"},
        {IDS_PRINT_DLG_FORMS, "%1 件の帳票、%2 ﾍﾟｰｼﾞ"},
        {IDS_PRINT_DLG_SHEETS, "用紙の枚数: %1"},
        {IDS_PRINT_DLG_SHEET_COUNT, "%1 %2 枚"},
        {IDS_PAPER_A4_PORT, "A4縦"},
        {IDS_PAPER_A4_LAND, "A4横"},
        {IDS_PAPER_A3_PORT, "A3縦"},
        {IDS_PAPER_A3_LAND, "A3横"},
        {IDS_CMDLINE_USAGE,
         "Usage: kestrin [--new-window] [FILE]\n"
         "       kestrin --embed=WINDOW-ID [FILE]\n"
         "       kestrin -p FILE | --pt FILE PRINTER [DRIVER PORT]\n"
         "       kestrin --check FILE\n"
         "       kestrin --dump [--pretty | --compact | --lines] FILE\n"
         "       kestrin --export OUT FILE [--format=F] [--forms=LIST | --checked] [--form=N] [--page=N]\n"
         "                                 [--zoom=Z] [--dpi=D] [--jobs=N] [--quiet]\n"
         "       kestrin --print FILE [--printer=NAME] [--copies=N] [--sides=one|two-long|two-short]\n"
         "                            [--yes] [--quiet]\n"
         "       kestrin --register | --unregister\n"
         "       kestrin -h | --help | -V | --version\n"},
        {IDS_CMDLINE_HELP_INTRO, "Kestrin shows and prints business forms (.ksf files)."},
        {IDS_CMDLINE_HELP,
         "The window:\n"
         "  FILE                    open the window, on FILE if given; a running window\n"
         "                          opens FILE instead\n"
         "  --new-window            open a window of its own even when one runs\n"
         "  --embed=WINDOW-ID       show the title list and the form view inside that X11\n"
         "                          window, until it goes\n"
         "  -p FILE                 print the checked forms of FILE on the current printer\n"
         "  --pt FILE PRINTER       print the checked forms of FILE on PRINTER\n"
         "  --register              register the .ksf file type for the current user\n"
         "  --unregister            remove that registration\n"
         "\n"
         "Checking and dumping:\n"
         "  --check FILE            read FILE and report its first error\n"
         "  --dump FILE             write the forms of FILE as JSON (UTF-8)\n"
         "    --pretty              indented by two blanks a level (the default on a terminal)\n"
         "    --compact             on one line (the default when not on a terminal)\n"
         "    --lines               JSON Lines: the schema, each form and the end, a line each\n"
         "\n"
         "Export (--export OUT FILE): the forms of FILE as PDF, PostScript, PNG or SVG\n"
         "    --format=F            pdf, ps, png or svg (without it, OUT's extension)\n"
         "    --forms=LIST          PDF, PostScript: the forms to write, as 1,3-5\n"
         "    --checked             PDF, PostScript: the forms whose PRINT is ON\n"
         "    --form=N, --page=N    PNG, SVG: the page to write (1 and 1 unless given)\n"
         "    --zoom=Z, --dpi=D     PNG, SVG: the zoom (0.25 to 16) and resolution (96)\n"
         "    --jobs=N              PDF, PostScript: processes that draw pages (the cores)\n"
         "    -q, --quiet           no progress on a terminal\n"
         "\n"
         "Printing without a window (--print FILE): the checked forms of FILE\n"
         "    --printer=NAME        on NAME instead of the current printer\n"
         "    --copies=N            N collated copies (the printer's default unless given)\n"
         "    --sides=SIDES         one, two-long or two-short: one-sided, or two-sided\n"
         "                          bound on the long or the short edge\n"
         "    -y, --yes             answer the margin question with OK\n"
         "    -q, --quiet           no progress, and no line saying what was sent\n"
         "\n"
         "Other:\n"
         "  -h, --help              show this text\n"
         "  -V, --version           show the version\n"
         "\n"
         "A value follows its option after \"=\" or as the next argument; a long option\n"
         "may be shortened to any start that no other option shares. FILE \"-\" is\n"
         "standard input (--check, --dump, --export, --print), OUT \"-\" standard\n"
         "output (with --format). A leading \"/\" is part of a path; \"--\" ends the\n"
         "options. Messages about a file begin with its name (\"(standard input)\").\n"
         "\n"
         "Exit codes: 0 the file reads cleanly, 1 a syntax or value error, 2 no form\n"
         "in the file, 3 the file cannot be opened or read, or the output written,\n"
         "4 printing stopped, 64 a usage error.\n"},
        {IDS_CMDLINE_UNKNOWN_SWITCH, "unknown option: %1"},
        {IDS_CMDLINE_PRINT_NEEDS_FILE, "-p needs a file name"},
        {IDS_CMDLINE_PRINT_TO_ARGS, "--pt needs a file name and a printer name, optionally followed by a driver and a port"},
        {IDS_CMDLINE_TOO_MANY, "only one file or command can be given: %1"},
        {IDS_CMDLINE_EMPTY_NAME, "an empty file or printer name was given"},
        {IDS_CMDLINE_TRY_HELP, "Try 'kestrin --help'"},
        {IDS_CMDLINE_AMBIGUOUS, "option %1 is ambiguous: %2"},
        {IDS_CMDLINE_TAKES_NO_VALUE, "%1 takes no value"},
        {IDS_CMDLINE_NEEDS, "%1 needs %2"},
        {IDS_CMDLINE_GIVEN_TWICE, "%1 given twice"},
        {IDS_CMDLINE_NOT_TOGETHER, "%1 and %2 cannot be used together"},
        {IDS_CMDLINE_NOT_FOR_MODE, "%1 applies to %2 only"},
        {IDS_CMDLINE_UNEXPECTED, "unexpected argument %1"},
        {IDS_CMDLINE_VERSION,
         "kestrin (Kestrin) %1\n"
         "Copyright (C) 2026 The Kestrin authors\n"
         "License: LicenseRef-Kestrin: distributed by its authors under the terms they grant with it.\n"
         "No other license is given.\n"},
        {IDS_REGISTER_DONE, "The .ksf file type is registered for the current user in %1."},
        {IDS_REGISTER_FAILED, "The .ksf file type could not be registered: %1"},
        {IDS_ABOUT_CAPTION, "ﾊﾞｰｼﾞｮﾝ情報"},
        {IDS_ABOUT_PRODUCT, "Kestrin 帳票ビューア"},
        {IDS_ABOUT_VERSION, "Version 2.1"},
        {IDS_ABOUT_PERIOD, "開発期間 : 2026年"},
        {IDS_SETUP_CAPTION, "ﾌﾟﾘﾝﾀの設定"},
        {IDS_SETUP_GROUP, "ﾌﾟﾘﾝﾀ"},
        {IDS_SETUP_NAME, "ﾌﾟﾘﾝﾀ名(&N):"},
        {IDS_SETUP_STATUS, "状態:"},
        {IDS_SETUP_TYPE, "種類:"},
        {IDS_SETUP_WHERE, "場所:"},
        {IDS_SETUP_COMMENT, "ｺﾒﾝﾄ:"},
        {IDS_BUTTON_OK, "OK"},
        {IDS_BUTTON_CANCEL, "Cancel"},
        {IDS_PRINTER_IDLE, "準備完了"},
        {IDS_PRINTER_PROCESSING, "印刷中"},
        {IDS_PRINTER_STOPPED, "一時停止"},
        {IDS_NO_PRINTER, "ﾌﾟﾘﾝﾀがｲﾝｽﾄｰﾙされていません。"},
        {IDS_PRINTER_NOT_FOUND, "ﾌﾟﾘﾝﾀ %1 が見つかりません。"},
        {IDS_PRINTER_UNREACHABLE, "ﾌﾟﾘﾝﾀ %1 に接続できません。"},
        {IDS_BAD_PRINTER_NAME, "ﾌﾟﾘﾝﾀ名が正しくありません。"},
        {IDS_PRINTING_CAPTION, "印刷中"},
        {IDS_PRINTING_OBJECT, "を"},
        {IDS_PRINTING_CANCEL, "ｷｬﾝｾﾙ"},
        {IDS_RANGE_CAPTION, "印刷範囲の設定"},
        {IDS_RANGE_FORM_GROUP, "帳票のﾌﾟﾛﾊﾟﾃｨ"},
        {IDS_RANGE_TITLE_LABEL, "ﾀｲﾄﾙ: "},
        {IDS_RANGE_PAGES_LABEL, "総ﾍﾟｰｼﾞ数:"},
        {IDS_RANGE_SETTINGS_GROUP, "帳票の印刷設定"},
        {IDS_RANGE_ALL, "帳票全体(&A)"},
        {IDS_RANGE_PAGES, "範囲設定(&S)"},
        {IDS_RANGE_GROUP, "印刷範囲"},
        {IDS_RANGE_START, "開始ﾍﾟｰｼﾞ(&F)"},
        {IDS_RANGE_END, "終了ﾍﾟｰｼﾞ(&L)"},
        {IDS_RANGE_OK, "OK(&O)"},
        {IDS_RANGE_CANCEL, "ｷｬﾝｾﾙ(&C)"},
        {IDS_PRINT_NOTHING_CHECKED, "印刷する帳票がありません。"},
        {IDS_PRINT_SYSTEM_UNREACHABLE, "印刷ｼｽﾃﾑ (CUPS) に接続できません。"},
        {IDS_PRINT_SYSTEM_SAYS, "印刷ｼｽﾃﾑの応答: %1"},
        {IDS_PRINT_SYSTEM_NO_ANSWER, "印刷ｼｽﾃﾑ (CUPS) が応答しません。"},
        {IDS_PRINT_SENT, "sent job %1-%2 to %1: %3 pages"},
        {IDS_PRINT_ANSWER_WITH_YES, "nothing was printed: nobody can answer here; kestrin --print FILE --yes prints all the same"},
        {IDS_SETUP_JOB_GROUP, "印刷設定"},
        {IDS_SETUP_COPIES, "部数(&C):"},
        {IDS_SETUP_SIDES, "両面印刷(&D):"},
        {IDS_SIDES_ONE, "片面"},
        {IDS_SIDES_TWO_LONG, "両面 (長辺とじ)"},
        {IDS_SIDES_TWO_SHORT, "両面 (短辺とじ)"},
        {IDS_SIDES_NOT_SUPPORTED, "ﾌﾟﾘﾝﾀ %1 は %2 の印刷に対応していません。"},
        {IDS_COPIES_TOO_MANY, "ﾌﾟﾘﾝﾀ %1 で印刷できる部数は %2 部までです。"},
        {IDS_PAPER_PER_PAGE, "用紙: ﾍﾟｰｼﾞごとの用紙で印刷します。"},
        {IDS_PAPER_PER_JOB, "用紙: 1 ｼﾞｮﾌﾞを 1 種類の用紙に印刷するﾌﾟﾘﾝﾀです。用紙と向きの変わり目ごとに別のｼﾞｮﾌﾞにして送ります。"},
        {IDS_FILTER_ONE_MEDIUM, "this queue prints a whole job on one paper; the file needs %1. Printing it from Kestrin (the window or kestrin --print) keeps the paper of every page"},
        {IDS_CMDLINE_BAD_COPIES, "--copies needs a whole number from 1 up, not '%1'"},
        {IDS_CMDLINE_BAD_SIDES, "--sides must be one, two-long or two-short, not '%1'"},
        {IDS_EXPORT_NEEDS_NAMES, "--export needs OUT and FILE"},
        {IDS_EXPORT_BAD_FORMAT, "the output name must end in .pdf, .ps, .png or .svg, or --format pdf|ps|png|svg must be given: %1"},
        {IDS_EXPORT_BAD_VALUE, "bad value for %1: '%2'"},
        {IDS_EXPORT_DOCUMENT_OPTION, "%1 applies to PDF and PostScript output, not to %2 (--form N chooses the form of a PNG or SVG)"},
        {IDS_EXPORT_IMAGE_OPTION, "%1 applies to PNG and SVG output, not to %2"},
        {IDS_EXPORT_USE_FORMS, " (--forms %1 chooses the forms of a PDF or PostScript file)"},
        {IDS_EXPORT_NO_SUCH_FORM, "there is no form %1 (the file holds %2)"},
        {IDS_EXPORT_NO_SUCH_PAGE, "form %1 has no page %2 (it has %3)"},
        {IDS_EXPORT_NOTHING_CHOSEN, "no form is chosen for export"},
        {IDS_EXPORT_IMAGE_TOO_LARGE, "the image would be %1 x %2 pixels; at most 32767 a side and, for PNG, 200 million pixels can be written; at zoom %3 the largest --dpi that fits is %4"},
        {IDS_EXPORT_WRITE_FAILED, "%1: cannot write: %2"},
        {IDS_EXPORT_FORMS_AND_CHECKED, "--forms and --checked cannot be used together"},
        {IDS_EXPORT_NO_THREAD, "cannot start a thread: %1"},
        {IDS_INPUT_IS_A_DEVICE, "a device, not a file"},
        {IDS_INPUT_NO_WRITER, "nothing was written to the pipe"},
        {IDS_PROGRESS_FORMS, "%1 forms read"},
        {IDS_PROGRESS_PAGES, "%1 / %2 pages"},
        {IDS_FILTER_USAGE, "Usage: kestrintops JOB USER TITLE COPIES OPTIONS [FILE]"},
        {IDS_FILTER_BAD_FORMS, "kestrin-forms must be checked or all, not %1"},
        {IDS_FILTER_BAD_PPD, "the printer's PPD file cannot be read: %1"},
        {IDS_FILTER_PRINTING, "%1 pages"},
    };
    // This hands out the map itself, not a copy. It lives until the program's static objects are
    // destroyed, and since no row is ever added, removed or replaced, references to its strings
    // stay valid just as long. LoadString relies on this when it returns a reference.
    return table;
}

}  // namespace

// Returns an identifier, not a text, so the caller still has to pass the result to LoadString. For
// PAPER_A3 with DIR_LANDSCAPE it gives IDS_PAPER_A3_LAND, 40350, whose row reads "A3横". There is
// no failure value: whatever the two arguments are, one of four identifiers comes back, and each
// of them has a row in the table.
int PaperTextId(int nPaperSize, int nOrientation) {
    // Only DIR_LANDSCAPE is compared, so any other direction value, even an unknown one, counts as
    // portrait. The same rule holds for the A4 line below.
    if (nPaperSize == PAPER_A3) return nOrientation == DIR_LANDSCAPE ? IDS_PAPER_A3_LAND : IDS_PAPER_A3_PORT;
    // A4 is the fallback and is not tested for: a size other than PAPER_A3 ends up here and is
    // named as A4. A further paper size therefore needs its own branch before this line, with two
    // new identifiers and their rows in the table; otherwise it would be shown under the A4 name
    // without any error.
    return nOrientation == DIR_LANDSCAPE ? IDS_PAPER_A4_LAND : IDS_PAPER_A4_PORT;
}

// Looks the identifier up in the map and returns a reference to the stored text, so a call copies
// no string. An unknown identifier is not an error here: the caller gets an empty string and has
// to test for that itself if it matters. The text comes back raw, with its placeholders, the "&"
// marks of menu texts and the newline that parts the long from the short wording of command texts
// such as ID_ZOOM_IN.
const std::string& LoadString(int nId) {
    // The function returns a reference, so the result for an unknown identifier must outlive the
    // call. A local or temporary string would be gone by the time the caller read it; a static one
    // stays, and all misses share it.
    static const std::string empty;
    // The "&" matters for more than speed. Without it "auto" would copy the whole map into a local
    // variable, and the reference returned below would point into that copy, which is destroyed
    // when the function ends.
    const auto& table = Table();
    // find leaves the map as it is when the key is absent. The subscript operator would insert an
    // empty row, and does not compile on a const map; at() would throw.
    auto it = table.find(nId);
    return it == table.end() ? empty : it->second;
}

// Makes a single pass over the pattern and appends to a separate result. The digit of a marker
// chooses the insert, so markers may stand in any order and repeat. The pattern "sent job %1-%2 to
// %1: %3 pages" with the inserts "lp", "7" and "3" gives "sent job lp-7 to lp: 3 pages". The
// result owns its characters, so neither the pattern nor the inserts need to live on after the
// call. An empty pattern gives an empty string.
std::string FormatMessageText(const std::string& strFormat, std::initializer_list<std::string> inserts) {
    std::string out;
    // Only a starting size, not a limit: the string grows by itself when the inserts are longer
    // than the markers they replace.
    out.reserve(strFormat.size());
    // Going byte by byte is sound for UTF-8, because the bytes of a multi-byte character all have
    // the high bit set and so cannot be taken for "%" or a digit. Japanese text passes through
    // unchanged.
    for (std::size_t i = 0; i < strFormat.size(); ++i) {
        char ch = strFormat[i];
        // The length test comes first, so that a "%" at the very end is kept as it is and no byte
        // beyond it is examined. Just one digit is read: "%10" means the first insert followed by
        // a "0". "%0", "%d" and "%%" are not markers and stay in the text, both characters of "%%"
        // included.
        if (ch == '%' && i + 1 < strFormat.size() && strFormat[i + 1] >= '1' && strFormat[i + 1] <= '9') {
            // Markers count from 1 and the inserts from 0, so "%1" gives 0 and "%9" gives 8. The
            // test above has already limited the digit to 1 through 9, which means the difference
            // cannot be negative and the cast cannot wrap round to a huge index.
            std::size_t n = static_cast<std::size_t>(strFormat[i + 1] - '1');
            // A marker without a matching insert vanishes from the result: with two inserts, "%3"
            // adds nothing and reads nothing past the list. The insert goes straight to the output
            // and is not scanned again, so a file name may itself contain "%2". The pattern "%1:
            // %2" with "a%2.ksf" and "x" gives "a%2.ksf: x".
            if (n < inserts.size()) out += *(inserts.begin() + n);
            // Steps over the digit, while the loop's own increment steps over the "%". Without
            // this the digit would be copied after the insert, and "%1" filled with "lp" would
            // come out as "lp1". It is also done when the insert is absent, so that no stray digit
            // is left behind.
            ++i;
            continue;
        }
        // Reached by ordinary bytes and by a "%" that starts no marker. In the second case only
        // the "%" is copied now, and the character after it gets its own turn in the loop, so
        // "%%1" gives a "%" followed by the first insert.
        out += ch;
    }
    return out;
}
