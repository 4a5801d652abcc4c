// URLs as the downloader understands them, and the percent escapes inside them. Texts are 8-bit and
// NUL-terminated; a function that returns a text returns a new block that the caller frees.
#pragma once

namespace pelkan {

class URL {
  public:
    URL();
    ~URL();

    // Splits `text` into the fields below; the text is not changed. Any text is accepted: one
    // without a host leaves `host` empty. Returns 1.
    int Parse(const char *text);

    char *scheme; // before the first "://"; "http" when there is none
    char *host;   // may be empty
    short port;   // 80 when the text names none (or names 0)
    char *path;   // after the host, without its leading "/"; none when the text has no "/"
    char *param;  // the query, after "?"
    char *anchor; // the fragment, after "#"

  private:
    URL(const URL &) = delete;
    URL &operator=(const URL &) = delete;
};

// Character-class flags by byte value. Only the hex-digit flag is used here.
constexpr unsigned short _sch_isxdigit = 0x0100;
extern const unsigned short _sch_istable[256];
extern const unsigned char _sch_toupper[256];

// Decodes the escapes "%hh" in place; escapes of control bytes ("%00" to "%1F", "%7F") and
// malformed escapes stay as they are. A text re-encoded first (URL_reencode_escapes) therefore
// holds no control byte once decoded, whatever it held: every URL, from whatever source, is kept
// so.
void URL_unescape(char *text);
// 1 when the character at `p` must be sent as an escape. Looks at most at the two characters
// after it, and never past the text's terminator.
int CharNeedsEscaping(const char *p);
// A new text in which every character that needs escaping is written as "%HH".
char *URL_reencode_escapes(const char *text);
// What Get_Param_Value does with a value in double quotes.
enum PARAM_QUOTES {
    PARAM_AS_WRITTEN = 0,
    PARAM_UNQUOTED =
        1, // a value that starts with a double quote loses its first and last characters
};
// The value of `name`=value in a header value such as "attachment; filename=a.zip", or none.
char *Get_Param_Value(const char *text, const char *name, PARAM_QUOTES unquote, int separator);

} // namespace pelkan
