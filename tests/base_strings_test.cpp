// FXStr, its file encoding and bad records, the heap strings, converters and trimming.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/strings.h"
#include "testutil.h"

namespace {

using fxtest::Bytes;
using fxtest::PutInt;

// Appends the characters with no length word and no terminator. PutInt before it makes a whole
// string record.
void PutText(Bytes& b, const std::string& s)
{
    b.insert(b.end(), s.begin(), s.end());
}

// The bytes in a file, opened for reading; closed by the destructor.
struct StringInFile {
    FILE* f = nullptr;
    explicit StringInFile(const Bytes& b)
    {
        std::string p = fxtest::ScratchPath("in.bin");
        fxtest::WriteFile(p, b);
        f = std::fopen(p.c_str(), "rb");
    }
    ~StringInFile()
    {
        if (f) std::fclose(f);
    }
};

// The same bytes through a pipe: a stream that can't tell its size.
struct PipeFile {
    FILE* f = nullptr;
    explicit PipeFile(const Bytes& b)
    {
        int fd[2];
        // On failure f stays null, so users check it before they load.
        if (pipe(fd) != 0) return;
        // Small inputs fit the pipe's buffer, so the writer never blocks.
        if (!b.empty() && write(fd[1], b.data(), b.size()) != static_cast<ssize_t>(b.size())) return;
        // With the write end closed, the reader meets end of file after the last byte. If it
        // stayed open, a Load wanting more than was written would block forever.
        close(fd[1]);
        f = fdopen(fd[0], "rb");
    }
    ~PipeFile()
    {
        if (f) std::fclose(f);
    }
};

// The asserts come first because they leave this helper when len is out of range, before it is
// used as an index. The strlen check also rules out a zero byte before the end.
void ExpectValid(const FXStr& s)
{
    ASSERT_GE(s.len, 0);
    ASSERT_LE(s.len, FXSTR_CAPACITY);
    EXPECT_EQ(s.str[s.len], 0);
    EXPECT_EQ(std::strlen(s.str), static_cast<size_t>(s.len));
}

TEST(Str, SetAppendAndCapacity)
{
    std::string big(2000, 'x');
    FXStr s(big.c_str());
    EXPECT_EQ(s.len, 1023);
    EXPECT_EQ(std::string(s.str), big.substr(0, 1023));
    ExpectValid(s);

    // Of the ten characters appended to 1020 only three still fit, so the text ends in "012" and
    // the length stops at 1023.
    s.Set(std::string(1020, 'a').c_str());
    s.Append("0123456789");
    EXPECT_EQ(s.len, 1023);
    EXPECT_EQ(std::string(s.str), std::string(1020, 'a') + "012");
    // On a full string both calls change nothing. If InsertChar had shifted the text to make room,
    // the first character would now be 'z'.
    s.AppendChar('z');
    s.InsertChar('z');
    EXPECT_EQ(s.len, 1023);
    EXPECT_EQ(s.str[0], 'a');
    ExpectValid(s);

    s.Set("bc");
    s.InsertChar('x');
    EXPECT_STREQ(s, "xbc");
    s.AppendChar('d');
    EXPECT_STREQ(s, "xbcd");
    EXPECT_EQ(s.len, 4);
    s.Set("abc");
    s.RemoveLast();
    EXPECT_STREQ(s, "ab");
    EXPECT_EQ(s.len, 2);
    s.Set(nullptr);
    EXPECT_TRUE(s.IsEmpty());
    // Removing from an empty string must leave the length at 0, not take it to -1.
    s.RemoveLast();
    EXPECT_EQ(s.len, 0);
    s.Append(nullptr);
    s.Append("");
    EXPECT_TRUE(s.IsEmpty());
    s.Set("abc");
    s.Set(s.str);  // its own text
    EXPECT_STREQ(s, "abc");
    // The source "bc" lies in the buffer being written, and the first character appended lands on
    // the terminator that ends it. A copy that looked for that zero as it went would not find it.
    s.Append(s.str + 1);
    EXPECT_STREQ(s, "abcbc");
    s.Clear();
    EXPECT_EQ(s.len, 0);
    EXPECT_EQ(s.str[0], 0);

    FXStr copy = FXStr("copied");
    FXStr other = copy;
    EXPECT_STREQ(other, "copied");
    EXPECT_EQ(other.len, 6);
}

TEST(Str, FormatKeepsTextAndLengthConsistent)
{
    FXStr s;
    EXPECT_EQ(s.Format("%d-%s", 42, "x"), 4);
    EXPECT_STREQ(s, "42-x");
    std::string big(3000, 'q');
    // The result is the length stored, not the length wanted as with snprintf: 2 + 3000 characters
    // are asked for, 1023 are kept and returned.
    EXPECT_EQ(s.Format("%s%s", "ab", big.c_str()), 1023);
    EXPECT_EQ(s.len, 1023);
    EXPECT_EQ(std::string(s.str), ("ab" + big).substr(0, 1023));
    ExpectValid(s);
    EXPECT_EQ(s.Format("%s", std::string(1023, 'e').c_str()), 1023);
    EXPECT_EQ(s.Format("%s", ""), 0);
    EXPECT_TRUE(s.IsEmpty());
    // The pattern yields five characters, 'a', 'b', zero, 'd' and 'e', but the length must agree
    // with strlen, hence 2.
    EXPECT_EQ(s.Format("ab%cde", 0), 2);  // a formatted zero character ends the text
    ExpectValid(s);
}

TEST(Str, CaseAndCharacters)
{
    FXStr s("Hello World 9");
    s.ToLower();
    EXPECT_STREQ(s, "hello world 9");
    s.ToUpper();
    EXPECT_STREQ(s, "HELLO WORLD 9");
    s.ExchangeChars(' ', '_');
    EXPECT_STREQ(s, "HELLO_WORLD_9");
}

// The Compare family returns true for equal text, the reverse of strcmp's zero. Null counts as
// empty text, and a mere prefix is not a match unless nCompare limits the length.
TEST(Str, Compare)
{
    FXStr empty, abcd("abcd"), abc("abc");
    EXPECT_TRUE(empty.Compare(""));
    EXPECT_TRUE(empty.Compare(nullptr));
    EXPECT_FALSE(empty.Compare("a"));
    EXPECT_FALSE(abc.Compare(""));
    EXPECT_TRUE(abc.Compare("abc"));
    EXPECT_FALSE(abc.Compare("ABC"));
    EXPECT_FALSE(abcd.Compare("abc"));
    EXPECT_TRUE(abcd.nCompare("abc", 3));
    EXPECT_FALSE(abcd.nCompare("abx", 3));
    EXPECT_TRUE(empty.nCompare("", 3));
    EXPECT_FALSE(empty.nCompare("abc", 3));

    EXPECT_FALSE(empty.iCompare(""));  // unlike Compare
    EXPECT_TRUE(empty.iCompare(nullptr));
    EXPECT_FALSE(abc.iCompare(nullptr));
    EXPECT_TRUE(abc.iCompare("AbC"));
    EXPECT_FALSE(abc.iCompare("AbCd"));
    EXPECT_FALSE(abcd.iCompare("abc"));

    std::string big(1500, 'k');
    FXStr cut(big.c_str());
    EXPECT_TRUE(cut.Compare(big.c_str()));  // the first 1023 characters decide
    EXPECT_TRUE(cut.iCompare(big.c_str()));
}

TEST(Str, Trim)
{
    struct {
        const char* in;
        const char* want;
    } cases[] = {
        {"  a b \t", "a b"},  {"   ", ""},  {"", ""},     {"x", "x"},
        {"\r\n\v\fx\f", "x"}, {"a  ", "a"}, {"  a", "a"},
    };
    for (auto& c : cases) {
        FXStr s(c.in);
        s.TrimSpaces();
        EXPECT_STREQ(s, c.want) << '"' << c.in << '"';
        EXPECT_EQ(s.len, static_cast<int>(std::strlen(c.want)));
    }
    // The length is passed in and the new one returned, so a length of 0 means there is nothing to
    // trim, whatever the buffer holds.
    char buf[] = "  keep";
    EXPECT_EQ(localTrimSpaces(buf, 0), 0);  // length 0: untouched
    EXPECT_STREQ(buf, "  keep");
    // These bytes are negative where char is signed, and some locales class them as spaces.
    // Trimming must not depend on either.
    char high[] = "\xa0x\xa0";  // not ASCII white space
    EXPECT_EQ(localTrimSpaces(high, 3), 3);
    // Five characters go in. The outer space and the tab are removed, while U+3000, a wide space
    // outside ASCII, stays and also shields the space after it, which leaves three.
    wchar_t w[] = L" \x3000 w\t";
    EXPECT_EQ(localTrimSpacesW(w, static_cast<int>(wcslen(w))), 3);
    EXPECT_EQ(std::wstring(w), L"\x3000 w");
}

TEST(Str, SaveLoadRoundTripForEveryLength)
{
    std::string p = fxtest::ScratchPath("strs.bin");
    FILE* f = std::fopen(p.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    for (int n = 0; n <= 1023; n++) {
        std::string t;
        // The start letter moves with n, so neighbouring records differ and a read that slipped
        // into the wrong record would show.
        for (int i = 0; i < n; i++) t += static_cast<char>('a' + (i * 7 + n) % 26);
        FXStr(t.c_str()).Save(f);
    }
    std::fclose(f);
    Bytes b = fxtest::ReadFile(p);
    // There are 1024 length words of 4 bytes, and the texts add up to 0 + 1 + ... + 1023 = 523776
    // bytes, with no terminators stored.
    EXPECT_EQ(b.size(), 1024u * 4 + 1023u * 1024 / 2);
    EXPECT_EQ(Bytes(b.begin(), b.begin() + 4), Bytes(4, 0));  // the empty string: one zero word
    // The record for n = 1 has its length word low byte first, then 'a' + (0 * 7 + 1) % 26 = 'b'.
    EXPECT_EQ(Bytes(b.begin() + 4, b.begin() + 9), (Bytes{1, 0, 0, 0, 'b'}));

    f = std::fopen(p.c_str(), "rb");
    for (int n = 0; n <= 1023; n++) {
        // The old text makes it visible if Load leaves anything behind, on success or on failure.
        FXStr s("junk");
        ASSERT_TRUE(s.Load(f)) << n;
        ASSERT_EQ(s.len, n);
        for (int i = 0; i < n; i++) ASSERT_EQ(s.str[i], static_cast<char>('a' + (i * 7 + n) % 26));
        ASSERT_EQ(s.str[n], 0);
    }
    FXStr s("junk");
    EXPECT_FALSE(s.Load(f));  // end of file: no length word
    EXPECT_TRUE(s.IsEmpty());
    std::fclose(f);
}

TEST(Str, BadRecords)
{
    // The text is what the string must hold after Load even when ok is false: empty for a refused
    // record, the kept part for one that was too long.
    struct Case {
        const char* what;
        Bytes bytes;
        bool ok;
        std::string text;
        long posAfter;  // -1: not checked
    };
    // The length word is given apart from the body, so a record can announce more or less than it
    // carries.
    auto rec = [](int len, const std::string& body) {
        Bytes b;
        PutInt(b, len);
        PutText(b, body);
        return b;
    };
    std::string k2000(2000, 'k');
    Bytes cutThenNext = rec(2000, k2000);
    Bytes next = rec(4, "next");
    cutThenNext.insert(cutThenNext.end(), next.begin(), next.end());
    // A position of 4 means the length was refused before any of the body was read. The record
    // with a zero inside is consumed whole, 4 + 3 = 7 bytes, though its text ends after "a". The
    // 2000 character record is also read to its end, 4 + 2000 = 2004, keeping 1023 characters and
    // reporting failure.
    Case cases[] = {
        {"no bytes", {}, false, "", 0},
        {"half a length word", {5, 0}, false, "", -1},
        {"length beyond the file", rec(100, "only ten b"), false, "", 4},
        {"huge length", rec(0x7fffffff, "x"), false, "", 4},
        {"negative length", rec(-1, "abcd"), false, "", 4},
        {"most negative length", rec(static_cast<int>(0x80000000u), "abcd"), false, "", 4},
        {"exact fit", rec(3, "abc"), true, "abc", 7},
        {"zero byte inside", rec(3, std::string("a\0b", 3)), true, "a", 7},
        {"longer than the buffer", cutThenNext, false, k2000.substr(0, 1023), 2004},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        StringInFile in(c.bytes);
        ASSERT_NE(in.f, nullptr);
        FXStr s("previous");
        EXPECT_EQ(s.Load(in.f), c.ok);
        EXPECT_EQ(std::string(s.str), c.text);
        ExpectValid(s);
        if (c.posAfter >= 0) {
            EXPECT_EQ(std::ftell(in.f), c.posAfter);
        }
    }
    {  // after a cut record the next one is read intact
        StringInFile in(cutThenNext);
        FXStr s;
        // This Load reports the cut by returning false, which the table above already checks. Only
        // the stream position it leaves matters here.
        s.Load(in.f);
        EXPECT_TRUE(s.Load(in.f));
        EXPECT_STREQ(s, "next");
    }
    // The position is not compared, as ftell fails on a pipe. For "length beyond the file" ten
    // bytes do arrive before the data runs out, yet the string must still end up empty.
    for (Case& c : cases) {  // the same through a stream that can't tell its size
        SCOPED_TRACE(std::string("pipe: ") + c.what);
        PipeFile in(c.bytes);
        ASSERT_NE(in.f, nullptr);
        FXStr s("previous");
        EXPECT_EQ(s.Load(in.f), c.ok);
        EXPECT_EQ(std::string(s.str), c.text);
        ExpectValid(s);
    }
}

TEST(Str, SaveShortPath)
{
    // The base may come with or without its closing slash. A path beside the base is stored with
    // "../", and one on another drive, already relative, or given a null base is stored unchanged.
    struct {
        const char* text;
        const char* base;
        std::string stored;
    } cases[] = {
        {"/data/assets/models/a.zm", "/data/assets", "models/a.zm"},
        {"/data/assets/a.zm", "/data/assets/", "a.zm"},
        {"/data/other/a.zm", "/data/assets/", "../other/a.zm"},
        {"C:\\data\\m\\a.zm", "C:\\data\\", "m\\a.zm"},
        {"models/a.zm", "/data/", "models/a.zm"},  // no relative path: kept
        {"D:\\a.zm", "C:\\data\\", "D:\\a.zm"},
        {"/x/a.zm", nullptr, "/x/a.zm"},
        {"", "/data/", ""},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string p = fxtest::ScratchPath("short.bin");
        FILE* f = std::fopen(p.c_str(), "wb");
        FXStr(c.text).SaveShortPath(f, c.base);
        std::fclose(f);
        // The stored form is the usual string record, a length word and the characters, built from
        // the shortened path.
        Bytes want;
        PutInt(want, static_cast<int>(c.stored.size()));
        PutText(want, c.stored);
        EXPECT_EQ(fxtest::ReadFile(p), want);
    }
}

TEST(LongStr, ExactGrowthAndCompare)
{
    // The capacity counts the terminator and grows to exactly what is needed: 5 + 1 = 6 for
    // "hello", then 11 + 1 = 12. A string never set has no buffer at all, so str is null.
    FXLongStr s;
    EXPECT_EQ(s.str, nullptr);
    EXPECT_EQ(s.capacity, 0);
    EXPECT_TRUE(s.IsEmpty());
    EXPECT_TRUE(s.Compare(""));
    EXPECT_TRUE(s.iCompare(nullptr));
    s.Set("hello");
    EXPECT_EQ(s.len, 5);
    EXPECT_EQ(s.capacity, 6);
    s.Append(" world");
    EXPECT_STREQ(s.str, "hello world");
    EXPECT_EQ(s.len, 11);
    EXPECT_EQ(s.capacity, 12);
    s.Set("hi");  // never shrinks
    EXPECT_EQ(s.capacity, 12);
    EXPECT_EQ(s.len, 2);
    s.Append("!");
    EXPECT_EQ(s.capacity, 12);
    EXPECT_STREQ(s.str, "hi!");
    // The result needs 7 of the 12 characters, so the text is doubled within the same buffer and
    // source and target overlap.
    s.Append(s.str);  // its own text
    EXPECT_STREQ(s.str, "hi!hi!");
    EXPECT_TRUE(s.Compare("hi!hi!"));
    EXPECT_FALSE(s.Compare("HI!hi!"));
    EXPECT_TRUE(s.iCompare("HI!hi!"));
    EXPECT_FALSE(s.Compare(""));
    s.Set("  Mixed Case \n");
    s.TrimSpaces();
    s.ToLower();
    EXPECT_STREQ(s.str, "mixed case");
    EXPECT_EQ(s.len, 10);
    // Setting empty text leaves a readable "" in str, whereas ClearBuf and Clear leave it null.
    s.Set("");
    EXPECT_EQ(s.len, 0);
    EXPECT_STREQ(s.str, "");
    s.ClearBuf();
    EXPECT_EQ(s.str, nullptr);
    EXPECT_EQ(s.capacity, 0);
    // Makes the string empty whatever ClearBuf leaves in len, so that Append starts afresh from a
    // null buffer.
    s.len = 0;
    s.Append("again");
    EXPECT_STREQ(s.str, "again");
    s.Clear();
    EXPECT_EQ(s.str, nullptr);
    EXPECT_EQ(s.len, 0);
    s.Clear();
    FXLongStr t("start");
    EXPECT_EQ(t.capacity, 6);
}

TEST(LongStr, Wide)
{
    // Capacity counts wide characters, not bytes, and includes the terminator: 2 + 1 = 3, and
    // later 6 + 1 = 7.
    FXLongStrW s(L"ab");
    EXPECT_EQ(s.capacity, 3);
    s.AppendChar(L'c');
    EXPECT_EQ(s.capacity, 4);
    EXPECT_EQ(s.len, 3);
    EXPECT_EQ(std::wstring(s.str), L"abc");
    s.Append(L"DE\x00C9");
    EXPECT_EQ(s.capacity, 7);
    s.ToLower();  // ASCII letters only
    EXPECT_EQ(std::wstring(s.str), L"abcde\x00C9");
    EXPECT_TRUE(s.iCompare(L"ABCDE\x00C9"));
    // U+00E9 is the lower case of U+00C9, but case is ignored for ASCII letters only, so the two
    // differ.
    EXPECT_FALSE(s.iCompare(L"ABCDE\x00E9"));
    s.RemoveLast();
    EXPECT_TRUE(s.Compare(L"abcde"));
    s.Set(L" \t x \n");
    s.TrimSpaces();
    EXPECT_EQ(std::wstring(s.str), L"x");
    EXPECT_EQ(s.len, 1);
    FXLongStrW e;
    EXPECT_FALSE(e.iCompare(L"a"));
    // Here empty text matches an empty string, while FXStr::iCompare returns false for the same
    // question.
    EXPECT_TRUE(e.iCompare(L""));
    // With no buffer yet this must do nothing. The AppendChar after it then allocates 1 + 1 = 2
    // characters.
    e.RemoveLast();
    e.AppendChar(L'z');
    EXPECT_EQ(std::wstring(e.str), L"z");
    EXPECT_EQ(e.capacity, 2);
}

TEST(Convert, NarrowAndWide)
{
    FXConvertW w("abc");
    ASSERT_NE(w.str, nullptr);
    EXPECT_EQ(w.len, 3);
    EXPECT_EQ(std::wstring(w.str), L"abc");
    // Empty and null input both give a null pointer rather than "", so a result has to be checked
    // before use. The converter can be used again afterwards.
    EXPECT_EQ(w.Convert(""), nullptr);
    EXPECT_EQ(w.len, 0);
    EXPECT_EQ(w.Convert(nullptr), nullptr);
    EXPECT_EQ(std::wstring(w.Convert("second")), L"second");

    FXConvertC c(L"xyz");
    ASSERT_NE(c.str, nullptr);
    EXPECT_EQ(c.len, 3);
    EXPECT_STREQ(c.str, "xyz");
    // Not representable in the C locale: a failed conversion gives an empty result.
    EXPECT_EQ(c.Convert(L"\x263a"), nullptr);
    EXPECT_EQ(c.len, 0);
    // One bad byte fails the whole conversion, and the good 'a' before it is not returned.
    EXPECT_EQ(w.Convert("a\xff"), nullptr);
    EXPECT_EQ(w.len, 0);
    FXConvertC d;
    EXPECT_EQ(d.str, nullptr);
}

}  // namespace

// Leading spaces and a sign are accepted and reading stops at the first character that is no
// digit, but at least one digit is required. A value outside the int range is refused, not clamped
// or wrapped.
TEST(ParseInt, ReadsLikePercentDWithinIntRange)
{
    struct Case {
        const char* text;
        bool ok;
        int value;
    } cases[] = {
        {"17", true, 17},
        {"  -5x", true, -5},
        {"+8", true, 8},
        {"2147483647", true, 2147483647},
        {"-2147483648", true, -2147483647 - 1},
        {"2147483648", false, 0},
        {"-2147483649", false, 0},
        {"99999999999999999999", false, 0},
        {"x17", false, 0},
        {"", false, 0},
        {"-", false, 0},
    };
    for (const Case& c : cases) {
        // The preset value shows that a failed parse leaves the caller's variable untouched, so a
        // default set beforehand survives.
        int v = 12345;
        EXPECT_EQ(fxParseInt(c.text, &v), c.ok) << c.text;
        EXPECT_EQ(v, c.ok ? c.value : 12345) << c.text;
    }
    int v = 0;
    EXPECT_FALSE(fxParseInt(nullptr, &v));
}
