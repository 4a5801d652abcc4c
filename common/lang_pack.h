// The language pack (every text the program shows or logs, by number) and the icon pack (every
// picture's file path, by number).
#pragma once

namespace pelkan {

constexpr int LANG_TEXT_COUNT = 70;
constexpr int ICON_COUNT = 17;

// The built-in English texts, used when there is no language file.
extern const char *const lang_builtin_texts[LANG_TEXT_COUNT];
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

    char *texts[LANG_TEXT_COUNT];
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
inline const char *lang_text(int id) {
    return LangPack::Active->texts[id];
}
// Icon `id` of the active pack.
inline const char *icon_path(int id) {
    return IconPack::Active->paths[id];
}

} // namespace pelkan
