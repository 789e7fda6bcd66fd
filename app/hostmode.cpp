// The Windows screen-saver host's command line.
#include "hostmode.h"

#include <cctype>
#include <cstring>

bool fxParseHostWindow(const char* text, unsigned long long* out)
{
    if (!text || !text[0]) return false;
    const char* s = text;
    unsigned base = 10;
    if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s += 2;
        if (!s[0]) return false;
    }
    unsigned long long v = 0;
    for (; *s; s++) {
        int c = (unsigned char)*s;
        unsigned d;
        if (isdigit(c))
            d = (unsigned)(c - '0');
        else if (base == 16 && isxdigit(c))
            d = (unsigned)(tolower(c) - 'a' + 10);
        else
            return false;
        if (v > (~0ull - d) / base) return false;  // beyond 64 bits
        v = v * base + d;
    }
    if (v == 0) return false;
    *out = v;
    return true;
}

// A switch: its letter and the text glued on after it (null when none).
static bool localSwitch(const char* arg, char* letter, const char** glued)
{
    const char* s = arg;
    if (*s == '/' || *s == '-') s++;
    char c = (char)tolower((unsigned char)*s);
    if (c != 'a' && c != 'c' && c != 'p' && c != 's') return false;
    s++;
    if (*s == ':')
        s++;
    else if (*s && !isdigit((unsigned char)*s))
        return false;  // a word that merely starts with the letter
    *letter = c;
    *glued = *s ? s : nullptr;
    return true;
}

FXHostMode fxParseHostMode(int argc, const char* const* argv)
{
    FXHostMode m;
    bool decided = false;
    for (int i = 1; i < argc; i++) {
        const char* arg = argv[i];
        if (!arg) continue;
        if (strcmp(arg, "register_scrsaver") == 0) {
            m.install = true;
            if (!decided) {
                m.kind = FX_HOST_FULLSCREEN;
                decided = true;
            }
            continue;
        }
        char letter = 0;
        const char* glued = nullptr;
        if (!localSwitch(arg, &letter, &glued)) continue;
        // The parent's handle, glued on or in the next argument (which is then taken along,
        // also by a switch that comes too late to count).
        unsigned long long window = 0;
        bool hasWindow = false;
        if (glued)
            hasWindow = fxParseHostWindow(glued, &window);
        else if (letter != 's' && i + 1 < argc && argv[i + 1] && fxParseHostWindow(argv[i + 1], &window)) {
            hasWindow = true;
            i++;
        }
        if (decided) continue;
        decided = true;
        switch (letter) {
            case 's':
                m.kind = FX_HOST_FULLSCREEN;
                break;
            case 'p':
                m.kind = FX_HOST_PREVIEW;
                break;
            case 'a':
                m.kind = FX_HOST_PASSWORD;
                break;
            default:
                m.kind = FX_HOST_SETTINGS;
                break;
        }
        m.window = hasWindow && letter != 's' ? window : 0;
    }
    return m;
}
