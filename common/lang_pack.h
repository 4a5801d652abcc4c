// The language pack (every text the program shows or logs, by number) and the icon pack (every
// picture's file path, by number).
#pragma once

namespace pelkan {

// The texts a language file has always had: those it leaves out show the filler text.
constexpr int LANG_TEXT_COUNT = 70;
constexpr int ICON_COUNT = 17;

// Every language text by its number: its place among the language file's lines, from 0.
enum LANG_TEXT_ID {
    LANG_OPTIONS = 0,
    LANG_SELECT = 1,
    LANG_BACK = 2,
    LANG_CLOSE = 3,
    LANG_CANCEL = 4,
    LANG_ERROR = 5,
    LANG_UNKNOWN = 6,
    LANG_BOOKMARKS = 7,
    LANG_SELECT_FOLDER = 8,
    LANG_NEW_DOWNLOAD = 9,
    LANG_START = 10,
    LANG_STOP = 11,
    LANG_DELETE = 12,
    LANG_DELETE_SUCCESSFUL = 13,
    LANG_SETTINGS = 14,
    LANG_ABOUT = 15,
    LANG_VIEW_LOG = 16,
    LANG_EDIT_BOOKMARK = 17,
    LANG_ADD_BOOKMARK = 18,
    LANG_RENAME_FOLDER = 19,
    LANG_ADD_FOLDER = 20,
    LANG_DELETE_BOOKMARK = 21,
    LANG_DELETE_FOLDER = 22,
    LANG_DOWNLOAD_STATE = 23,
    LANG_FILE_SIZE = 24,
    LANG_LOADED_SIZE = 25,
    LANG_OPEN_FILE = 26,
    LANG_SENT = 27,
    LANG_RECEIVED = 28,
    LANG_TOTAL_SENT = 29,
    LANG_TOTAL_RECEIVED = 30,
    LANG_WAITING = 31,
    LANG_CONNECTING = 32,
    LANG_GETTING_INFO = 33,
    LANG_DOWNLOADING = 34,
    LANG_COMPLETED = 35,
    LANG_STOPPED = 36,
    LANG_INFO = 37,
    LANG_TRAFFIC = 38,
    LANG_NAME = 39,
    LANG_DOWNLOAD_TO = 40,
    LANG_FILE_NAME = 41,
    LANG_CANT_READ_BOOKMARK = 42,
    LANG_FOLDER_NOT_EMPTY = 43,
    LANG_ENTER_NAME = 44,
    LANG_ENTER_URL = 45,
    LANG_ENTER_DOWNLOADS_FOLDER = 46,
    LANG_FOLDER_EXISTS = 47,
    LANG_FILE_EXISTS = 48,
    LANG_SOCKET_CONNECTED = 49,
    LANG_SOCKET_REMOTE_CLOSED = 50,
    LANG_SOCKET_CLOSED = 51,
    LANG_SOCKET_CREATE_ERROR = 52,
    LANG_SOCKET_CONNECT_ERROR = 53,
    LANG_SOCKET_SEND_ERROR = 54,
    LANG_SOCKET_CLOSE_ERROR = 55,
    LANG_INVALID_SOCKET = 56,
    LANG_ENABLE_GPRS = 57,
    LANG_DOWNLOAD_STARTED = 58,
    LANG_DOWNLOAD_STOPPED = 59,
    LANG_DOWNLOAD_COMPLETED = 60,
    LANG_RESOLVING_HOST = 61,
    LANG_DNR_NOT_READY = 62,
    LANG_DNR_ERROR = 63, // "%d": the resolver's error
    LANG_DNR_OUT_OF_TRIES = 64,
    LANG_CONNECTING_TO_IP = 65, // "%d" x 4: the address bytes; "%d": the port
    LANG_PARSER_RETURNED = 66,  // "%d": the head's length; "%d": the bytes collected
    LANG_RESPONSE_CODE = 67,    // "%d"
    LANG_RESPONSE_REASON = 68,  // "%s"
    LANG_RANGES_NOT_SUPPORTED = 69,
    // Texts after the first 70, for failures reported beyond them; a language file may translate
    // them on its lines 71 and up, and those it leaves out stay in English.
    LANG_CLOSED_BEFORE_RESPONSE = 70,
    LANG_BODY_CUT_SHORT = 71,
    LANG_CANNOT_WRITE_FILE = 72,
    LANG_TOO_MANY_REDIRECTS = 73,
    LANG_BAD_CONTENT_LENGTH = 74,
    LANG_BAD_CHUNKED_BODY = 75,
    LANG_HEAD_WITHOUT_END = 76,
    LANG_HEAD_LINE_TOO_LONG = 77,
    LANG_REQUEST_LINE_TOO_LONG = 78,
    LANG_FILE_IN_USE = 79,
    LANG_CANT_WRITE_BOOKMARK = 80,
    LANG_CANT_WRITE_FOLDER = 81,
    LANG_ERROR_STATUS = 82,
    LANG_NO_FREE_SPACE = 83,
    LANG_RANGE_NOT_ASKED = 84,
    LANG_RANGE_ELSEWHERE = 85,
    LANG_RANGE_OTHER_SIZE = 86,
    LANG_FILE_NOT_AT_OFFSET = 87,
    LANG_FILE_LENGTH_WRONG = 88,
    LANG_BAD_ENTRY_NAME = 89,
    LANG_LOG_LINES_DROPPED = 90, // "%d"
    LANG_NO_LENGTH = 91,
    LANG_REDIRECT_WITHOUT_HOST = 92,
};
constexpr int LANG_ALL_TEXTS = 93;

// Every icon by its number, with the file name it has in the icon folder.
enum ICON_ID {
    ICON_ABOUT = 0,             // about.png
    ICON_BOOKMARK = 1,          // bookmark.png
    ICON_COMPLETE = 2,          // complete.png
    ICON_DELETE = 3,            // delete.png
    ICON_DELETE_SUCCESSFUL = 4, // delete_succesful.png
    ICON_DOWNLOADING = 5,       // downloading.png
    ICON_ERROR = 6,             // error.png
    ICON_FOLDER = 7,            // folder.png
    ICON_GET_INFO = 8,          // get_info.png
    ICON_IDLE = 9,              // idle.png
    ICON_LOG = 10,              // log.png
    ICON_LOGO = 11,             // logo.png
    ICON_NEW = 12,              // new.png
    ICON_PAUSE = 13,            // pause.png
    ICON_SETTINGS = 14,         // settings.png
    ICON_START = 15,            // start.png
    ICON_TRAFFIC = 16,          // traffic.png
};

// The built-in English texts, used when there is no language file.
extern const char *const lang_builtin_texts[LANG_ALL_TEXTS];
// Given to every id that a language file leaves without a line.
extern const char lang_filler_text[];
// The file name of each icon in the icon folder.
extern const char *const icon_file_names[ICON_COUNT];

// 1 when `text` takes the same arguments as the format `model`: the same conversions in the same
// order (flags, width and precision may differ), and nothing that reads or writes beyond them.
int lang_format_matches(const char *text, const char *model);

class LangPack {
  public:
    LangPack();
    ~LangPack();
    void Setup();
    void CRYPTO_free();

    static LangPack *Active;

    char *texts[LANG_ALL_TEXTS];
    int loaded; // 1: the texts were read from the file and are owned
};

class IconPack {
  public:
    IconPack();
    ~IconPack();
    void Setup();
    void CRYPTO_free();

    static IconPack *Active;

    char *paths[ICON_COUNT];
};

// Language text `id` of the active pack.
// Without a pack (a part used on its own, before the daemon exists) the built-in text.
inline const char *lang_text(LANG_TEXT_ID id) {
    return LangPack::Active ? LangPack::Active->texts[id] : lang_builtin_texts[id];
}
// Icon `id` of the active pack.
inline const char *icon_path(ICON_ID id) {
    return IconPack::Active->paths[id];
}

} // namespace pelkan
