#pragma once
// The string table: every text the program shows, keyed by its identifier.
// Texts are UTF-8. They are written in po/kestrin.pot (the reader, the
// command line, printing, the filter) and po/kestrin-window.pot (the
// window), each under its identifier's name, and shown as written there
// (Japanese, some of the command line's in English) unless the language
// chosen has a catalogue: po/LANG.po for the first, translations/kestrin_LANG.ts
// for the window's.

#include <functional>
#include <initializer_list>
#include <string>

enum : int {
    IDS_LINE_PREFIX = 32772,
    IDS_NO_FORM_DATA = 32773,
    IDS_PAPER_NOT_SUPPORTED = 32774,
    IDS_PE_SYNTAX = 32775,
    IDS_PE_EOF = 32776,
    IDS_PE_HEAD_TAG = 32777,
    IDS_PE_PARAM = 32778,
    IDS_PE_NUMBER = 32779,
    IDS_PE_PAGE_SIZE = 32780,
    IDS_PE_PAGE_DIR = 32781,
    IDS_PE_ALIGN = 32782,
    IDS_PE_VALIGN = 32783,
    IDS_PE_FONT = 32784,
    IDS_PE_LINE = 32785,
    IDS_PE_PRINT_MODE = 32786,
    IDS_PE_BODY_TAG = 32787,
    IDS_PE_TABLE_TAG = 32788,
    IDS_PE_LINE_NO_BORDER = 32789,
    IDS_PE_SIZE_LIST = 32790,
    IDS_PE_EXTRA_TR = 32791,
    IDS_PE_EXTRA_TD = 32792,
    IDS_PE_SPAN = 32793,
    IDS_MARGIN_OUTSIDE = 32794,
    ID_ZOOM_IN = 32801,
    ID_ZOOM_OUT = 32802,
    ID_ZOOM_ACTUAL = 32803,
    ID_PRINT_RANGE = 32832,
    ID_INDICATOR_TITLE = 32864,
    ID_INDICATOR_PAGE = 32865,
    IDS_START_AFTER_END = 32929,
    IDS_APP_TITLE = 57344,
    IDS_IDLE_MESSAGE = 57345,
    ID_FILE_NEW = 57600,
    ID_FILE_OPEN = 57601,
    ID_FILE_PRINT_SETUP = 57606,
    ID_FILE_PRINT = 57607,
    ID_APP_ABOUT = 57664,
    ID_APP_EXIT = 57665,
    IDS_UNTITLED = 61443,
    IDS_PRINT_ON_PORT = 61504,
    IDS_PRINT_PAGE_NUM = 61507,
    IDP_FAILED_TO_OPEN_DOC = 61697,
    IDP_FAILED_TO_START_PRINT = 61702,
    IDP_UNREG_DONE = 61707,
    IDP_UNREG_FAILURE = 61708,
    IDP_PARSE_INT_RANGE = 61714,
    IDP_PARSE_UINT = 61719,
};

// Menu texts, the page pane's format and the loading progress of the window.
enum : int {
    IDS_MENU_FILE = 40100,
    IDS_MENU_FILE_OPEN = 40101,
    IDS_MENU_PRINT_RANGE = 40102,
    IDS_MENU_PRINT_SETUP = 40103,
    IDS_MENU_PRINT = 40104,
    IDS_MENU_APP_EXIT = 40105,
    IDS_MENU_VIEW = 40106,
    IDS_MENU_ZOOM = 40107,
    IDS_MENU_ZOOM_IN = 40108,
    IDS_MENU_ZOOM_OUT = 40109,
    IDS_MENU_ZOOM_ACTUAL = 40110,
    IDS_MENU_HELP = 40111,
    IDS_MENU_APP_ABOUT = 40112,
    IDS_POPUP_ZOOM_IN = 40113,
    IDS_POPUP_ZOOM_OUT = 40114,
    IDS_POPUP_ZOOM_ACTUAL = 40115,
    IDS_PAGE_STATUS = 40116,
    IDS_LOADING_FORMS = 40117,
    IDS_OPEN_FILTER = 40118,
    // Start-up, command line, registration, About box and printer setup.
    IDS_CMDLINE_USAGE = 34101,
    IDS_CMDLINE_UNKNOWN_SWITCH = 34102,
    IDS_CMDLINE_PRINT_NEEDS_FILE = 34103,
    IDS_CMDLINE_PRINT_TO_ARGS = 34104,
    IDS_CMDLINE_TOO_MANY = 34105,
    IDS_CMDLINE_EMPTY_NAME = 34106,
    IDS_CMDLINE_TRY_HELP = 34160,
    IDS_CMDLINE_AMBIGUOUS = 34161,
    IDS_CMDLINE_TAKES_NO_VALUE = 34162,
    IDS_CMDLINE_NEEDS = 34163,
    IDS_CMDLINE_GIVEN_TWICE = 34164,
    IDS_CMDLINE_NOT_TOGETHER = 34165,
    IDS_CMDLINE_NOT_FOR_MODE = 34166,
    IDS_CMDLINE_UNEXPECTED = 34167,
    IDS_CMDLINE_VERSION = 34168,
    IDS_REGISTER_DONE = 34107,
    IDS_REGISTER_FAILED = 34108,
    IDS_ABOUT_CAPTION = 34109,
    IDS_ABOUT_PRODUCT = 34110,
    IDS_ABOUT_VERSION = 34111,
    IDS_ABOUT_PERIOD = 34112,
    IDS_SETUP_CAPTION = 34113,
    IDS_SETUP_GROUP = 34114,
    IDS_SETUP_NAME = 34115,
    IDS_SETUP_STATUS = 34116,
    IDS_SETUP_TYPE = 34117,
    IDS_SETUP_WHERE = 34118,
    IDS_SETUP_COMMENT = 34119,
    IDS_BUTTON_OK = 34120,
    IDS_BUTTON_CANCEL = 34121,
    IDS_PRINTER_IDLE = 34122,
    IDS_PRINTER_PROCESSING = 34123,
    IDS_PRINTER_STOPPED = 34124,
    IDS_NO_PRINTER = 34125,
    IDS_CMDLINE_HELP_INTRO = 34130,
    IDS_CMDLINE_HELP = 34131,
    IDS_PRINTER_NOT_FOUND = 34300,
    IDS_PRINTER_UNREACHABLE = 34301,
    IDS_BAD_PRINTER_NAME = 34302,
    IDS_PRINTING_CAPTION = 34303,
    IDS_PRINTING_OBJECT = 34304,
    IDS_PRINTING_CANCEL = 34305,
    IDS_RANGE_CAPTION = 34306,
    IDS_RANGE_FORM_GROUP = 34307,
    IDS_RANGE_TITLE_LABEL = 34308,
    IDS_RANGE_PAGES_LABEL = 34309,
    IDS_RANGE_SETTINGS_GROUP = 34310,
    IDS_RANGE_ALL = 34311,
    IDS_RANGE_PAGES = 34312,
    IDS_RANGE_GROUP = 34313,
    IDS_RANGE_START = 34314,
    IDS_RANGE_END = 34315,
    IDS_RANGE_OK = 34316,
    IDS_RANGE_CANCEL = 34317,
    IDS_PRINT_NOTHING_CHECKED = 34318,
    IDS_PRINT_SYSTEM_UNREACHABLE = 34320,
    IDS_PRINT_SYSTEM_SAYS = 34321,
    IDS_PRINT_SYSTEM_NO_ANSWER = 34322,
    IDS_PRINT_SENT = 34323,
    IDS_PRINT_ANSWER_WITH_YES = 34324,
    IDS_PRINT_CHILD_FAILED = 34370,
    IDS_PRINT_CLOSE_ASK = 34371,
    IDS_SETUP_JOB_GROUP = 34340,
    IDS_SETUP_COPIES = 34341,
    IDS_SETUP_SIDES = 34342,
    IDS_SIDES_ONE = 34343,
    IDS_SIDES_TWO_LONG = 34344,
    IDS_SIDES_TWO_SHORT = 34345,
    IDS_SIDES_NOT_SUPPORTED = 34346,
    IDS_COPIES_TOO_MANY = 34347,
    IDS_PAPER_PER_PAGE = 34350,
    IDS_PAPER_PER_JOB = 34351,
    IDS_FILTER_ONE_MEDIUM = 34352,
    IDS_CMDLINE_BAD_COPIES = 34348,
    IDS_CMDLINE_BAD_SIDES = 34349,
    IDS_EXPORT_NEEDS_NAMES = 34500,
    IDS_EXPORT_BAD_FORMAT = 34501,
    IDS_EXPORT_BAD_VALUE = 34502,
    IDS_EXPORT_DOCUMENT_OPTION = 34503,
    IDS_EXPORT_IMAGE_OPTION = 34504,
    IDS_EXPORT_NO_SUCH_FORM = 34505,
    IDS_EXPORT_NO_SUCH_PAGE = 34506,
    IDS_EXPORT_NOTHING_CHOSEN = 34507,
    IDS_EXPORT_IMAGE_TOO_LARGE = 34508,
    IDS_EXPORT_WRITE_FAILED = 34509,
    IDS_EXPORT_FORMS_AND_CHECKED = 34510,
    IDS_EXPORT_USE_FORMS = 34511,
    IDS_EXPORT_NO_THREAD = 34512,
    IDS_INPUT_IS_A_DEVICE = 34520,
    IDS_INPUT_NO_WRITER = 34521,
    IDS_PROGRESS_FORMS = 34522,
    IDS_PROGRESS_PAGES = 34523,
    IDS_FILTER_USAGE = 34600,
    IDS_FILTER_BAD_FORMS = 34601,
    IDS_FILTER_BAD_PPD = 34602,
    IDS_FILTER_PRINTING = 34603,
};

// The window's find, bulk checking, fit zoom, zoom and count panes and
// recent files.
enum : int {
    ID_ZOOM_FIT_WIDTH = 32804,
    ID_ZOOM_FIT_PAGE = 32805,
    ID_EDIT_FIND = 32810,
    ID_EDIT_FIND_NEXT = 32811,
    ID_EDIT_FIND_PREV = 32812,
    ID_CHECK_ALL = 32820,
    ID_UNCHECK_ALL = 32821,
    ID_INVERT_CHECKS = 32822,
    ID_CHECK_FOUND = 32823,
    ID_INDICATOR_CHECKED = 32867,
    ID_FILE_MRU_FILE1 = 57616,  // .. 57623, the last eight files
    IDS_MENU_FIND = 40201,
    IDS_MENU_FIND_NEXT = 40202,
    IDS_MENU_FIND_PREV = 40203,
    IDS_MENU_CHECK_ALL = 40204,
    IDS_MENU_UNCHECK_ALL = 40205,
    IDS_MENU_INVERT_CHECKS = 40206,
    IDS_MENU_CHECK_FOUND = 40207,
    IDS_MENU_ZOOM_FIT_WIDTH = 40208,
    IDS_MENU_ZOOM_FIT_PAGE = 40209,
    IDS_MENU_CHECKS = 40210,
    IDS_ZOOM_STATUS = 40212,
    IDS_CHECKED_STATUS = 40213,
    IDS_RECENT_MISSING = 40215,
    IDS_FIND_CAPTION = 40216,
    IDS_FIND_LABEL = 40217,
    IDS_FIND_EXACT = 40218,
    IDS_FIND_BUTTON = 40219,
    IDS_FIND_COL_TITLE = 40220,
    IDS_FIND_COL_PAGE = 40221,
    IDS_FIND_COL_TEXT = 40222,
    IDS_FIND_COUNT = 40223,
    IDS_FIND_NONE = 40224,
    IDS_FIND_RESULTS = 40225,
};

// Loading a file in the background: the command that stops it.
enum : int {
    ID_LOAD_CANCEL = 32830,
};

// The keys and commands of a desktop viewer beside the design's own: full
// screen, the next and previous form, reload, and the fit modes' panes.
enum : int {
    ID_VIEW_FULL_SCREEN = 32850,
    ID_NEXT_FORM = 32851,
    ID_PREV_FORM = 32852,
    ID_FILE_RELOAD = 32853,
    ID_EDIT_COPY = 32854,
    IDS_MENU_FULL_SCREEN = 40301,
    IDS_MENU_NEXT_FORM = 40302,
    IDS_MENU_PREV_FORM = 40303,
    IDS_MENU_RELOAD = 40304,
    IDS_MENU_COPY = 40305,
    IDS_ZOOM_STATUS_FIT_WIDTH = 40310,
    IDS_ZOOM_STATUS_FIT_PAGE = 40311,
    IDS_ZOOM_ACCESSIBLE = 40312,
    IDS_RELOAD_CHANGED = 40313,
    IDS_RELOAD_BUTTON = 40314,
    IDS_RELOAD_DISMISS = 40315,
    IDS_RELOAD_REMOVED = 40316,
    IDS_OPEN_FAILED_FILE = 40317,
    IDS_CHECKS_WAIT_FOR_LOAD = 40318,
    ID_FILE_EXPORT_FORM = 32855,
    ID_FILE_EXPORT_CHECKED = 32856,
    ID_FILE_EXPORT_ALL = 32857,
    ID_FILE_EXPORT_PAGE = 32858,
    IDS_MENU_EXPORT = 40320,
    IDS_MENU_EXPORT_FORM = 40321,
    IDS_MENU_EXPORT_CHECKED = 40322,
    IDS_MENU_EXPORT_ALL = 40323,
    IDS_MENU_EXPORT_PAGE = 40324,
    IDS_EXPORT_FILTER_FORMS = 40325,
    IDS_EXPORT_FILTER_PAGE = 40326,
    IDS_EXPORTING = 40327,
    IDS_EXPORT_STOP = 40328,
    IDS_TITLE_PARTIAL = 40330,
    IDS_PARTIAL_STOPPED = 40331,
    IDS_PARTIAL_ERROR = 40332,
    IDS_PARTIAL_STATUS = 40333,
    IDS_STOP_LOAD_QUESTION = 40334,
    IDS_PRINT_PARTIAL = 40335,
    IDS_PRINT_BUTTON = 40336,
    IDS_PRINTER_STATUS = 40337,
    IDS_PRINTER_DEFAULT = 40338,
    IDS_TITLE_COL_TITLE = 40340,
    IDS_TITLE_COL_PAGES = 40341,
    IDS_TITLE_COL_PAPER = 40342,
    IDS_TITLE_COL_RANGE = 40343,
    IDS_TITLE_RANGE_ALL = 40344,
    IDS_TITLE_SORT_NOTE = 40345,
    IDS_TITLE_SORTED = 40346,
    IDS_PAPER_A4_PORT = 40347,
    IDS_PAPER_A4_LAND = 40348,
    IDS_PAPER_A3_PORT = 40349,
    IDS_PAPER_A3_LAND = 40350,
    IDS_TITLE_FILE_ORDER = 40351,
    IDS_PAPER_MISSING_AT = 40352,
    IDS_PAPER_MISSING_IN = 40353,
    IDS_PRINT_DLG_CAPTION = 40360,
    IDS_PRINT_DLG_JOB_GROUP = 40361,
    IDS_PRINT_DLG_FORMS = 40362,
    IDS_PRINT_DLG_SHEETS = 40363,
    IDS_PRINT_DLG_SHEET_COUNT = 40364,
};

// The string identifier naming a paper in a direction ("A3横"), as the title
// list and the paper message show it.
int PaperTextId(int nPaperSize, int nOrientation);

// The text of a string identifier in the chosen language; empty for an
// unknown identifier.
const std::string& LoadString(int nId);

// The text of a string identifier that shows the count nCount, in the
// plural form the chosen language takes for it.
std::string LoadPluralString(int nId, unsigned long nCount);

// The catalogue the texts are shown from ("en"), or "" when they are shown
// as written. Chosen from the environment on first use: see
// ChooseTextLanguage.
const std::string& TextLanguage();

// Shows the texts in the language of a locale name (as LANG holds it,
// "en_US.UTF-8") instead of the environment's; called before other threads
// start, by a program that is told its language otherwise (the CUPS filter).
void SetTextLocale(const std::string& strLocale);

// The language of the texts for the C library's choice of locale (LC_ALL,
// LC_MESSAGES or LANG, the first set) and its list of languages (LANGUAGE):
// "" (the texts as written) for no locale, C, C.UTF-8, POSIX and Japanese,
// else the first language of the list with a catalogue (hasCatalogue names
// "en_US" before "en"), else English when there is a catalogue of it.
std::string ChooseTextLanguage(const std::string& strLanguageList, const std::string& strLocale,
                               const std::function<bool(const std::string&)>& hasCatalogue);

// The window's texts come from Qt's catalogues: the lookup gives the text of
// a window identifier's name (nCount < 0: not a count), false to keep the
// text as written. Installed once, before other threads start.
using WindowTextLookup = bool (*)(const char* pszName, long nCount, std::string& strText);
void SetWindowTextLookup(WindowTextLookup pfnLookup);

// Formats a text in the manner of FormatMessage: "%1" .. "%9" are replaced by
// the inserts, which are not interpreted further. Other "%" are kept.
std::string FormatMessageText(const std::string& strFormat, std::initializer_list<std::string> inserts);
