#pragma once
// A streaming reader of the small XML parts of documents (package
// relationships, core, extended and custom properties, OpenDocument meta):
// events instead of a tree, so memory stays that of one element whatever the
// input. Hostile input is refused before the parser pays for it: a document
// type declaration (no DTD is ever read, no entity declared or expanded,
// nothing fetched), more than maxAttributes attributes on one element,
// nesting deeper than maxDepth, more than maxElements elements.
#include <atomic>
#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "core/result.h"

namespace kelvane::formats {

struct XmlLimits {
    int maxDepth = 64;
    std::size_t maxElements = 100000;
    std::size_t maxAttributes = 256;
};

struct XmlAttribute {
    std::string_view ns;  // namespace name; empty when none
    std::string_view name;
    std::string_view value;
};

struct XmlStart {
    int depth = 0;  // the root element is at depth 0
    std::string_view ns;
    std::string_view name;
    std::span<const XmlAttribute> attributes;

    // The value of the attribute with this namespace and local name.
    const XmlAttribute* Find(std::string_view ns, std::string_view name) const;
};

// What a reader of one part does with the events (UTF-8, valid while the
// call lasts). Stop() ends the reading early; that is no failure.
class XmlHandler {
public:
    virtual ~XmlHandler() = default;
    virtual void Start(const XmlStart&) {}
    virtual void End(int /*depth*/) {}
    virtual void Text(std::string_view) {}

    void Stop() { m_stopped = true; }
    bool Stopped() const { return m_stopped; }

private:
    bool m_stopped = false;
};

// The elements at one depth and their text (that of their descendants
// included, as one string), for the parts whose values are the children of
// the root or of one element below it.
class XmlChildTexts : public XmlHandler {
public:
    explicit XmlChildTexts(int depth) : m_depth(depth) {}
    void Start(const XmlStart& e) override;
    void Text(std::string_view text) override;
    void End(int depth) override;

protected:
    // An element above the depth: whether its children are wanted (by
    // default all are).
    virtual bool Parent(const XmlStart&) { return true; }
    // A wanted element begins (its attributes are there), then its text.
    virtual void Child(const XmlStart&) {}
    virtual void ChildText(const std::string& ns, const std::string& name,
                           const std::string& text) = 0;

private:
    int m_depth;
    bool m_parentMatched = true;
    bool m_inside = false;
    std::string m_ns, m_name, m_text;
};

// Reads XML fed in chunks. Fails for malformed XML (format error), for
// input beyond the limits (limit error) and when cancel is set.
class XmlStream {
public:
    XmlStream(XmlHandler& handler, const XmlLimits& limits = {},
              const std::atomic<bool>* cancel = nullptr);
    ~XmlStream();
    XmlStream(const XmlStream&) = delete;
    XmlStream& operator=(const XmlStream&) = delete;

    // The next bytes of the document. After a failure or a Stop() the rest
    // is not read (the handler's Stopped() tells which).
    Result<void> Feed(std::string_view bytes);
    // The end of the document.
    Result<void> Finish();

    struct State;

private:
    Result<void> Push(const char* bytes, std::size_t n, bool last);
    std::unique_ptr<State> m_state;
};

// The whole document in one call.
Result<void> ReadXml(std::string_view bytes, XmlHandler& handler, const XmlLimits& limits = {},
                     const std::atomic<bool>* cancel = nullptr);

}  // namespace kelvane::formats
