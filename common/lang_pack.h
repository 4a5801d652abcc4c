// The language pack (every text the program shows or logs, by number) and the icon pack (every
// picture's file path, by number).
#pragma once

namespace pelkan {

// The texts a language file has always had: those it leaves out show the filler text.
constexpr int LANG_TEXT_COUNT = 70;
constexpr int ICON_COUNT = 17;

// Texts after the first 70, for failures reported beyond them; a language file may translate
// them on its lines 71 and up, and those it leaves out stay in English.
enum EXTRA_TEXT_ID {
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
};
constexpr int LANG_ALL_TEXTS = 80;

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
inline const char *lang_text(int id) {
    return LangPack::Active ? LangPack::Active->texts[id] : lang_builtin_texts[id];
}
// Icon `id` of the active pack.
inline const char *icon_path(int id) {
    return IconPack::Active->paths[id];
}

} // namespace pelkan
