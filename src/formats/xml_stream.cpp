/*
 * Feeds XML to libxml2's push parser and passes its element and text events on to a handler. Feed
 * cuts the input into chunks; Push runs each chunk through a byte scan first and only then through
 * the parser, whose callbacks run inside that call and reach the handler through the shared State.
 * A recorded failure is repeated by later pushes, while a stop asked for by the handler ends the
 * work as a success. Finish has to follow the last Feed, since only then can a truncated document
 * be noticed.
 */
#include "formats/xml_stream.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>

#include <climits>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kelvane::formats {
namespace {

// Bytes handed to the parser at once: the cancel flag is read between them.
constexpr std::size_t kChunkBytes = 256 * 1024;

// An element or attribute without a namespace arrives with a null URI, and a string_view cannot be
// built from null, so null becomes the empty view.
std::string_view View(const xmlChar* s) {
    return s ? std::string_view(reinterpret_cast<const char*>(s)) : std::string_view();
}

// A linear scan of the raw bytes ahead of the parser, for what would cost
// the parser more than its size: libxml2 compares every attribute of an
// element with every other (quadratic), and it would read a DTD's internal
// subset before our callbacks could refuse it.
class Prescan {
public:
    explicit Prescan(std::size_t maxAttributes) : m_maxAttributes(maxAttributes) {}

    // The state lives in members, so a construct may be split anywhere between two calls: "<" can
    // end one chunk and "!" begin the next. Malformed markup is not reported here; that is left to
    // the parser.
    Result<void> Scan(std::string_view bytes) {
        for (const char c : bytes) {
            switch (m_state) {
                case S::Text:
                    if (c == '<') m_state = S::Open;
                    break;
                case S::Open:
                    if (c == '!')
                        m_state = S::Bang;
                    else if (c == '?')
                        m_state = S::Pi;
                    else if (c == '/')
                        m_state = S::EndTag;
                    else {
                        // The character that led here is the first of the element's name, so the
                        // attribute count starts anew for each start tag.
                        m_state = S::StartTag;
                        m_attributes = 0;
                    }
                    m_run = 0;
                    break;
                case S::Bang:
                    if (c == '-')
                        m_state = S::CommentOpen;
                    else if (c == '[')
                        m_state = S::CData;
                    else
                        return FormatError("document type declarations are not read");
                    break;
                case S::CommentOpen:
                    // Skips the second dash of "<!--" and starts the run at zero, so the opening
                    // dashes do not count towards the closing "-->".
                    m_state = S::Comment;
                    m_run = 0;
                    break;
                case S::Comment:
                    // The run is tested before it is updated, so it counts the dashes directly
                    // before this character. "-->" arrives with 2 and closes the comment; "->"
                    // arrives with 1 and does not.
                    if (c == '>' && m_run >= 2) m_state = S::Text;
                    m_run = c == '-' ? m_run + 1 : 0;
                    break;
                case S::CData:
                    if (c == '>' && m_run >= 2) m_state = S::Text;
                    m_run = c == ']' ? m_run + 1 : 0;
                    break;
                case S::Pi:
                    if (c == '>' && m_run >= 1) m_state = S::Text;
                    m_run = c == '?' ? 1 : 0;
                    break;
                case S::EndTag:
                    if (c == '>') m_state = S::Text;
                    break;
                case S::StartTag:
                    if (c == '>') {
                        m_state = S::Text;
                    } else if (c == '"' || c == '\'') {
                        // In a start tag a quote opens an attribute value.
                        if (++m_attributes > m_maxAttributes)
                            return LimitError("too many attributes on one element");
                        // Remembering which quote opened the value keeps the other quote and ">"
                        // as plain data: in a="x>'y" neither ends the tag nor counts as another
                        // attribute. Namespace declarations are quoted too, so they count here,
                        // though not in the count OnStart receives.
                        m_quote = c;
                        m_state = S::Value;
                    }
                    break;
                case S::Value:
                    if (c == m_quote) m_state = S::StartTag;
                    break;
            }
        }
        return {};
    }

private:
    enum class S { Text, Open, Bang, CommentOpen, Comment, CData, Pi, EndTag, StartTag, Value };
    S m_state = S::Text;
    std::size_t m_maxAttributes;
    std::size_t m_attributes = 0;
    int m_run = 0;  // dashes, brackets or a question mark just seen
    char m_quote = 0;
};

void IgnoreGenericError(void*, const char*, ...) {}
void IgnoreStructuredError(void*, xmlErrorPtr) {}

}  // namespace

const XmlAttribute* XmlStart::Find(std::string_view wantNs, std::string_view wantName) const {
    for (const auto& a : attributes)
        if (a.name == wantName && a.ns == wantNs) return &a;
    return nullptr;
}

// The parser holds this object's address as its user data, so the object must not move while the
// context lives. The handler and the cancel flag are only referred to and must outlive the stream.
struct XmlStream::State {
    XmlHandler& handler;
    XmlLimits limits;
    const std::atomic<bool>* cancel;
    Prescan prescan;
    xmlParserCtxtPtr ctxt = nullptr;
    xmlSAXHandler sax{};
    int depth = 0;
    std::size_t elements = 0;
    std::optional<Error> failure;  // ours: a limit, a DTD
    std::vector<XmlAttribute> attributes;
    bool done = false;

    State(XmlHandler& h, const XmlLimits& l, const std::atomic<bool>* c)
        : handler(h), limits(l), cancel(c), prescan(l.maxAttributes) {}

    // The first failure is kept, so a later one cannot hide the cause. Called from parser
    // callbacks, when ctxt is already set.
    void Fail(Error e) {
        if (!failure) failure = std::move(e);
        xmlStopParser(ctxt);
    }
    void StopIfAsked() {
        if (handler.Stopped()) xmlStopParser(ctxt);
    }

    static State& Of(void* p) { return *static_cast<State*>(p); }

    static void OnStart(void* p, const xmlChar* localName, const xmlChar*, const xmlChar* uri, int,
                        const xmlChar**, int count, int, const xmlChar** values) {
        State& s = Of(p);
        // This test, repeated in the other event callbacks, keeps events from the handler after a
        // failure or a stop, even if the parser still delivers some.
        if (s.failure || s.handler.Stopped()) return;
        if (++s.elements > s.limits.maxElements) return s.Fail(LimitError("too many elements"));
        // With maxDepth 64, depths 0 to 63 pass and an element at depth 64 fails.
        if (s.depth >= s.limits.maxDepth) return s.Fail(LimitError("elements nested too deep"));
        if (std::size_t(count) > s.limits.maxAttributes)
            return s.Fail(LimitError("too many attributes on one element"));
        s.attributes.clear();
        for (int i = 0; i < count; ++i) {
            // Each attribute takes five pointers. The value is not NUL-terminated, so its length
            // is end minus start.
            const xmlChar** a = values + 5 * i;  // local name, prefix, URI, value, end
            s.attributes.push_back(
                {View(a[2]), View(a[0]),
                 std::string_view(reinterpret_cast<const char*>(a[3]), std::size_t(a[4] - a[3]))});
        }
        s.handler.Start(XmlStart{s.depth, View(uri), View(localName), s.attributes});
        // Raised after Start and lowered before End, so both calls for one element give the same
        // depth.
        ++s.depth;
        s.StopIfAsked();
    }
    static void OnEnd(void* p, const xmlChar*, const xmlChar*, const xmlChar*) {
        State& s = Of(p);
        if (s.failure || s.handler.Stopped()) return;
        --s.depth;
        s.handler.End(s.depth);
        s.StopIfAsked();
    }
    // Serves character data and CDATA sections alike. One run of text may come in several calls,
    // so handlers have to append.
    static void OnText(void* p, const xmlChar* text, int n) {
        State& s = Of(p);
        if (s.failure || s.handler.Stopped()) return;
        s.handler.Text(std::string_view(reinterpret_cast<const char*>(text), std::size_t(n)));
        s.StopIfAsked();
    }
    // A document type declaration that got past the scan: stop before its
    // internal subset is read.
    static void OnDoctype(void* p, const xmlChar*, const xmlChar*, const xmlChar*) {
        Of(p).Fail(FormatError("document type declarations are not read"));
    }
};

XmlStream::XmlStream(XmlHandler& handler, const XmlLimits& limits, const std::atomic<bool>* cancel)
    : m_state(std::make_unique<State>(handler, limits, cancel)) {
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
    // Per-thread handlers: a damaged part must not write to stderr.
    xmlSetGenericErrorFunc(nullptr, IgnoreGenericError);
    xmlSetStructuredErrorFunc(nullptr, IgnoreStructuredError);
    State& s = *m_state;
    // Without this mark libxml2 would not use the namespace-aware element callbacks set below.
    s.sax.initialized = XML_SAX2_MAGIC;
    s.sax.startElementNs = State::OnStart;
    s.sax.endElementNs = State::OnEnd;
    s.sax.characters = State::OnText;
    s.sax.cdataBlock = State::OnText;
    s.sax.internalSubset = State::OnDoctype;
    s.sax.externalSubset = State::OnDoctype;
    s.sax.serror = IgnoreStructuredError;
    // A failed creation cannot be returned from a constructor; the null context makes the first
    // Push report it.
    s.ctxt = xmlCreatePushParserCtxt(&s.sax, &s, nullptr, 0, nullptr);
    if (s.ctxt)
        xmlCtxtUseOptions(s.ctxt, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
}

XmlStream::~XmlStream() {
    if (m_state->ctxt) xmlFreeParserCtxt(m_state->ctxt);
}

Result<void> XmlStream::Push(const char* bytes, std::size_t n, bool last) {
    State& s = *m_state;
    if (!s.ctxt) return OutOfMemoryError();
    if (s.failure) return *s.failure;
    if (s.done || s.handler.Stopped()) return {};
    // Not stored as a failure: the flag is read again at each push.
    if (s.cancel && s.cancel->load(std::memory_order_relaxed))
        return LimitError("stopped: the run was cancelled");
    if (auto scanned = s.prescan.Scan(std::string_view(bytes, n)); !scanned) {
        s.failure = scanned.error();
        return scanned;
    }
    // The cast to int cannot overflow, as Feed passes at most kChunkBytes and Finish passes
    // nothing.
    const int rc = xmlParseChunk(s.ctxt, bytes, int(n), last ? 1 : 0);
    if (last) s.done = true;
    // Stopping the parser can itself yield an error code, so our own failure and the handler's
    // stop are examined before rc; otherwise both would turn into "malformed XML".
    if (s.failure) return *s.failure;
    if (s.handler.Stopped()) return {};
    if (rc != 0 || (last && !s.ctxt->wellFormed)) {
        s.failure = FormatError("malformed XML");
        return *s.failure;
    }
    return {};
}

Result<void> XmlStream::Feed(std::string_view bytes) {
    while (!bytes.empty()) {
        // 600000 bytes, for example, go out as 262144, 262144 and 75712.
        const std::size_t n = bytes.size() < kChunkBytes ? bytes.size() : kChunkBytes;
        if (auto fed = Push(bytes.data(), n, false); !fed) return fed;
        bytes.remove_prefix(n);
    }
    return {};
}

Result<void> XmlStream::Finish() { return Push("", 0, true); }

void XmlChildTexts::Start(const XmlStart& e) {
    // Each shallower element overwrites the answer, so the direct parent, the last one to start
    // before its children, decides. At depth 2 the root's answer is replaced by that of each
    // element at depth 1.
    if (e.depth < m_depth) m_parentMatched = Parent(e);
    if (e.depth != m_depth || !m_parentMatched) return;
    // Copied because the event's views end with this call, while ChildText needs them at the
    // element's end.
    m_ns.assign(e.ns);
    m_name.assign(e.name);
    m_text.clear();
    m_inside = true;
    Child(e);
}

void XmlChildTexts::Text(std::string_view text) {
    if (m_inside) m_text += text;
}

void XmlChildTexts::End(int depth) {
    // Ends of descendants differ in depth and are passed over, so their text stays in the one
    // string; m_inside rules out elements that were not wanted. An empty element still gets
    // ChildText, with empty text.
    if (depth != m_depth || !m_inside) return;
    m_inside = false;
    ChildText(m_ns, m_name, m_text);
}

Result<void> ReadXml(std::string_view bytes, XmlHandler& handler, const XmlLimits& limits,
                     const std::atomic<bool>* cancel) {
    XmlStream stream(handler, limits, cancel);
    if (auto fed = stream.Feed(bytes); !fed) return fed;
    return stream.Finish();
}

}  // namespace kelvane::formats
