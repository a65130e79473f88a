#pragma once
// The string table: every text the program shows, keyed by its identifier.
// Texts are UTF-8.

#include <string>
#include <initializer_list>

enum : int {
    IDP_OLE_INIT_FAILED = 100,
    IDR_MAINFRAME = 128,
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
};

// The text of a string identifier; empty for an unknown identifier.
const std::string& LoadString(int nId);

// Formats a text in the manner of FormatMessage: "%1" .. "%9" are replaced by
// the inserts, which are not interpreted further. Other "%" are kept.
std::string FormatMessageText(const std::string& strFormat, std::initializer_list<std::string> inserts);
