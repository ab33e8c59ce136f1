#include "os/locale_text.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <wctype.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

#include "core/ascii.h"
#include "text/utf8_text.h"

namespace kelvane::os {

namespace {

bool IsUtf8Name(const char* name) {
    return EqualsIgnoringAsciiCase(name, "UTF-8") || EqualsIgnoringAsciiCase(name, "UTF8");
}

// ---------------------------------------------------------------- iconv

// One conversion direction, opened once per thread and reused: list rows are
// converted one by one and iconv_open is far dearer than the conversion.
struct Converter {
    std::string from;
    std::string to;
    iconv_t cd = iconv_t(-1);
    iconv_t decoder = iconv_t(-1);  // from -> UTF-32, to measure one character
    std::string replacement = "?";  // "?" in the target encoding

    Converter(const char* f, const char* t) : from(f), to(t) {
        cd = iconv_open(t, f);
        if (cd == iconv_t(-1)) return;
        if (!IsUtf8Name(f)) decoder = iconv_open("UTF-32LE", f);
        iconv_t q = iconv_open(t, "UTF-8");
        if (q != iconv_t(-1)) {
            char in[] = "?";
            char buf[16];
            char* ip = in;
            char* op = buf;
            size_t il = 1, ol = sizeof buf;
            if (iconv(q, &ip, &il, &op, &ol) != size_t(-1) && op != buf)
                replacement.assign(buf, op);
            iconv_close(q);
        }
    }
    ~Converter() {
        if (cd != iconv_t(-1)) iconv_close(cd);
        if (decoder != iconv_t(-1)) iconv_close(decoder);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Bytes of the one character at in that `from` can decode; 0 when the
    // bytes are not a character of `from`.
    size_t CharacterLength(const char* in, size_t left) {
        if (IsUtf8Name(from.c_str())) {
            char32_t cp;
            return text::DecodeUtf8(std::string_view(in, left), 0, cp);
        }
        if (decoder == iconv_t(-1)) return 0;
        for (size_t n = 1; n <= left && n <= 8; ++n) {
            iconv(decoder, nullptr, nullptr, nullptr, nullptr);
            char buf[64];
            char* ip = const_cast<char*>(in);
            char* op = buf;
            size_t il = n, ol = sizeof buf;
            if (iconv(decoder, &ip, &il, &op, &ol) != size_t(-1) && il == 0 && op != buf) return n;
        }
        return 0;
    }

    // What to write for input that is not a character of `from` (Broken) and
    // for a character that `to` cannot hold (Unheld): "?" or the input bytes.
    enum class Keep { Nothing, Broken, BrokenAndUnheld };

    std::string Convert(std::string_view text, bool& valid, Keep keep = Keep::Nothing) {
        // glibc converts through an inner buffer and, on a character it
        // cannot write, re-reads all the input it was given: feeding it
        // bounded pieces keeps a text full of such characters linear.
        constexpr size_t kPiece = 1024;
        std::string out;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        out.resize(text.size() + text.size() / 2 + 16);
        char* ip = const_cast<char*>(text.data());
        size_t il = text.size();
        size_t used = 0;
        bool flushing = false;
        for (;;) {
            char* op = out.data() + used;
            size_t ol = out.size() - used;
            const size_t piece = il < kPiece ? il : kPiece;
            size_t pl = piece;
            const size_t r =
                flushing ? iconv(cd, nullptr, nullptr, &op, &ol) : iconv(cd, &ip, &pl, &op, &ol);
            const int err = errno;
            if (!flushing) il -= piece - pl;
            used = size_t(op - out.data());
            if (r != size_t(-1)) {
                if (flushing) break;
                if (il == 0) flushing = true;  // write any shift sequence that ends the text
                continue;
            }
            if (err == E2BIG) {
                out.resize(out.size() * 2 + 16);
                continue;
            }
            if (err == EINVAL && pl < il) continue;  // a character cut by the piece's end
            if (err == EILSEQ || err == EINVAL) {
                size_t n = err == EILSEQ ? CharacterLength(ip, il) : 0;
                const bool broken = n == 0;
                if (broken) {
                    valid = false;
                    // A broken sequence costs one byte; a truncated one at the
                    // end costs the rest.
                    n = err == EINVAL ? il : 1;
                }
                const bool asItIs =
                    keep == Keep::BrokenAndUnheld || (broken && keep == Keep::Broken);
                const std::string_view written = asItIs ? std::string_view(ip, n) : replacement;
                ip += n;
                il -= n;
                if (out.size() - used < written.size()) out.resize(out.size() * 2 + written.size());
                out.replace(used, written.size(), written);
                used += written.size();
                continue;
            }
            valid = false;  // should not happen; keep what was converted
            break;
        }
        out.resize(used);
        return out;
    }
};

Converter* ConverterFor(const char* from, const char* to) {
    // A handful of directions is all a thread ever uses.
    thread_local std::vector<std::unique_ptr<Converter>> cache;
    for (auto& c : cache)
        if (c->from == from && c->to == to) return c.get();
    auto c = std::make_unique<Converter>(from, to);
    if (c->cd == iconv_t(-1)) return nullptr;
    if (cache.size() >= 8) cache.erase(cache.begin());
    cache.push_back(std::move(c));
    return cache.back().get();
}

// ---------------------------------------------------------------- case

// The C.UTF-8 character classes give the full Unicode case pairs whatever
// the user's locale; without them (a system lacking C.UTF-8) ASCII, Latin-1
// and full-width Latin letters are still mapped.
locale_t CaseLocale() {
    static const locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
    return loc;
}

char32_t LowerOf(char32_t cp) {
    if (cp >= 0xFF21 && cp <= 0xFF3A) return cp + 0x20;
    if (const locale_t loc = CaseLocale()) return char32_t(towlower_l(wint_t(cp), loc));
    if ((cp >= 0xC0 && cp <= 0xDE && cp != 0xD7)) return cp + 0x20;
    return cp;
}

char32_t UpperOf(char32_t cp) {
    if (cp >= 0xFF41 && cp <= 0xFF5A) return cp - 0x20;
    if (const locale_t loc = CaseLocale()) return char32_t(towupper_l(wint_t(cp), loc));
    if ((cp >= 0xE0 && cp <= 0xFE && cp != 0xF7)) return cp - 0x20;
    return cp;
}

}  // namespace

std::string CodePageForCodeset(std::string_view codeset) {
    std::string name(codeset);
    if (name.empty() || EqualsIgnoringAsciiCase(name, "ANSI_X3.4-1968") ||
        EqualsIgnoringAsciiCase(name, "US-ASCII") || EqualsIgnoringAsciiCase(name, "ASCII") ||
        IsUtf8Name(name.c_str()))
        return "UTF-8";
    // glibc's Shift_JIS reads 0x5C as the yen sign and lacks the vendor
    // characters; the Japanese system's code page is 932.
    for (const char* sjis :
         {"SHIFT_JIS", "SHIFT-JIS", "SJIS", "MS_KANJI", "CSSHIFTJIS", "WINDOWS-31J"})
        if (EqualsIgnoringAsciiCase(name, sjis)) return "CP932";
    return name;
}

const std::string& SystemCodePage() {
    // Read from the environment's locale without touching the process-wide
    // one, so that nobody has to call setlocale() first.
    static const std::string codePage = [] {
        std::string codeset;
        if (const locale_t loc = newlocale(LC_CTYPE_MASK, "", locale_t(0))) {
            codeset = nl_langinfo_l(CODESET, loc);
            freelocale(loc);
        }
        std::string name = CodePageForCodeset(codeset);
        if (name != "UTF-8") {
            // A code page that iconv does not know cannot be written: fall
            // back to UTF-8 rather than lose every character.
            const iconv_t cd = iconv_open(name.c_str(), "UTF-8");
            if (cd == iconv_t(-1)) return std::string("UTF-8");
            iconv_close(cd);
        }
        return name;
    }();
    return codePage;
}

bool MessagesAreJapanese() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value && *value) return std::string_view(value).substr(0, 2) == "ja";
    }
    return false;
}

bool SystemCodePageIsUtf8() { return SystemCodePage() == "UTF-8"; }

std::string ToSystemCodePage(std::string_view utf8) {
    if (SystemCodePageIsUtf8()) return std::string(utf8);
    Converter* c = ConverterFor("UTF-8", SystemCodePage().c_str());
    bool valid = true;
    return c ? c->Convert(utf8, valid, Converter::Keep::Broken) : std::string(utf8);
}

std::string NameToSystem(std::string_view utf8) {
    if (SystemCodePageIsUtf8() || text::IsAscii(utf8)) return std::string(utf8);
    Converter* c = ConverterFor("UTF-8", SystemCodePage().c_str());
    bool valid = true;
    return c ? c->Convert(utf8, valid, Converter::Keep::BrokenAndUnheld) : std::string(utf8);
}

std::string NameFromSystem(std::string_view bytes) {
    if (SystemCodePageIsUtf8() || text::IsAscii(bytes)) return std::string(bytes);
    const char* codePage = SystemCodePage().c_str();
    bool valid = true;
    std::string utf8;
    if (Converter* c = ConverterFor(codePage, "UTF-8"))
        utf8 = c->Convert(bytes, valid, Converter::Keep::Broken);
    else
        return std::string(bytes);
    if (NameToSystem(utf8) == bytes) return utf8;
    // A character with two codes (the code page's duplicates) would come back
    // as the other one: character by character, what does not come back byte
    // for byte stays as it is.
    // FIXME: bytes kept as they are that happen to spell a UTF-8 character
    // the code page holds still come back as that character's code.
    utf8.clear();
    for (size_t i = 0; i < bytes.size();) {
        Converter* c = ConverterFor(codePage, "UTF-8");
        const size_t n = c ? c->CharacterLength(bytes.data() + i, bytes.size() - i) : 0;
        if (n > 0) {
            const std::string_view original = bytes.substr(i, n);
            const std::string piece = c->Convert(original, valid);
            if (NameToSystem(piece) == original) {
                utf8 += piece;
                i += n;
                continue;
            }
        }
        utf8 += bytes[i++];
    }
    return utf8;
}

SystemPath::SystemPath(const std::string& path) : m_path(path.c_str()) {
    if (SystemCodePageIsUtf8() || text::IsAscii(path)) return;
    m_converted = NameToSystem(path);
    m_path = m_converted.c_str();
}

std::string FromSystemCodePage(std::string_view bytes) {
    if (SystemCodePageIsUtf8()) return std::string(bytes);
    return ConvertEncoding(bytes, SystemCodePage().c_str(), "UTF-8");
}

std::string ConvertEncoding(std::string_view text, const char* from, const char* to, bool* ok) {
    bool valid = true;
    std::string out;
    if (IsUtf8Name(from) && IsUtf8Name(to)) {
        valid = text::IsValidUtf8(text);
        out.assign(text);
    } else if (Converter* c = ConverterFor(from, to)) {
        out = c->Convert(text, valid);
    } else {
        valid = false;  // unknown encoding name
    }
    if (ok) *ok = valid;
    return out;
}

std::string ToLowerText(std::string_view utf8) {
    return text::MapCodePoints(
        utf8, [](char c) { return AsciiToLower(c); }, LowerOf);
}
std::string ToUpperText(std::string_view utf8) {
    return text::MapCodePoints(
        utf8, [](char c) { return AsciiToUpper(c); }, UpperOf);
}

bool WriteText(std::FILE* stream, std::string_view utf8) {
    const std::string bytes = ToSystemCodePage(utf8);
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size();
    return std::fflush(stream) == 0 && written && !std::ferror(stream);
}

}  // namespace kelvane::os
