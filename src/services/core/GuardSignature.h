#pragma once

#include <cstddef>
#include <string_view>

// What a catch-all writes to the day log for its function: the function's full signature, in the
// one form every entry has, as in
//   "void __thiscall MainWindow::updateTime(void)"
//   "bool __thiscall MyWebView::eventFilter(class QObject *,class QEvent *)"
//   "void __cdecl g_getSongTag(class QString,class QString &,class QString &,class QString &)"
// The return type (none for a constructor or a destructor), the calling convention ("__thiscall"
// for a member function, "__cdecl" for any other), the qualified name, the parameter types without
// names, joined by "," with no space ("void" for none), " const" after a const member. Class,
// structure and enumeration types carry their keyword, "&" and "*" stand apart from the type.
//
// The compiler's own name of a function (Q_FUNC_INFO: "void MainWindow::updateTime()") is in
// another form, so every guard spells its signature out, and one in another form does not build.

namespace guardsignature {

constexpr bool isSpace(char c)
{
    return c == ' ';
}
constexpr bool isWordChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == ':' || c == '~';
}
constexpr bool isBuiltInWord(std::string_view w)
{
    for (std::string_view b :
         {"void",    "bool",       "char",      "wchar_t", "short",   "int",   "long",
          "float",   "double",     "unsigned",  "signed",  "__int64", "const", "volatile",
          "__cdecl", "__thiscall", "__stdcall", "class",   "struct",  "enum",  "union"}) {
        if (w == b)
            return true;
    }
    return false;
}
constexpr bool isTypeKey(std::string_view w)
{
    return w == "class" || w == "struct" || w == "enum" || w == "union";
}

// A type as the form writes it: every name that is no built-in type follows its keyword, and "&",
// "*" and "[]" stand after a space.
constexpr bool isType(std::string_view t)
{
    if (t.empty() || isSpace(t.front()) || isSpace(t.back()))
        return false;
    std::string_view previous;
    for (std::size_t i = 0; i < t.size();) {
        const char c = t[i];
        if (isWordChar(c)) {
            std::size_t end = i;
            while (end < t.size() && isWordChar(t[end]))
                ++end;
            const std::string_view word = t.substr(i, end - i);
            if (!isBuiltInWord(word) && !isTypeKey(previous))
                return false;
            previous = word;
            i = end;
            continue;
        }
        if ((c == '&' || c == '*') && (i == 0 || !(isSpace(t[i - 1]) || t[i - 1] == '&' || t[i - 1] == '*')))
            return false;
        if (c == ',' && i + 1 < t.size() && isSpace(t[i + 1]))
            return false;
        if (c == '<' || c == '>' || c == ',' || c == '(' || c == ')')
            previous = std::string_view();
        ++i;
    }
    return true;
}

// The parameter list between the outer parentheses: "void", or types joined by ",".
constexpr bool isParameterList(std::string_view p)
{
    if (p == "void")
        return true;
    int depth = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= p.size(); ++i) {
        const char c = i < p.size() ? p[i] : ',';
        if (c == '<' || c == '(')
            ++depth;
        else if (c == '>' || c == ')')
            --depth;
        else if (c == ',' && depth == 0) {
            const std::string_view type = p.substr(start, i - start);
            if (type == "void" || !isType(type))
                return false;
            start = i + 1;
        }
    }
    return depth == 0;
}

constexpr bool isSignature(std::string_view s)
{
    const std::size_t open = s.find('(');
    if (open == std::string_view::npos)
        return false;
    std::string_view tail = s.substr(open + 1);
    if (tail.ends_with(") const"))
        tail.remove_suffix(7);
    else if (tail.ends_with(")"))
        tail.remove_suffix(1);
    else
        return false;
    if (!isParameterList(tail))
        return false;
    const std::string_view head = s.substr(0, open);
    const std::size_t name = head.rfind(' ');
    if (name == std::string_view::npos || name + 1 == head.size())
        return false;
    for (char c : head.substr(name + 1)) {
        if (!isWordChar(c))
            return false;
    }
    const std::string_view front = head.substr(0, name);
    std::string_view convention = front;
    std::string_view result;
    if (const std::size_t space = front.rfind(' '); space != std::string_view::npos) {
        convention = front.substr(space + 1);
        result = front.substr(0, space);
        if (!isType(result))
            return false;
    }
    return convention == "__thiscall" || convention == "__cdecl";
}

// Not constexpr: reaching it while a signature is checked stops the build there.
void signatureNotInTheDayLogForm();

} // namespace guardsignature

class GuardSignature
{
public:
    // A signature written out at the guard, checked as the program is built.
    consteval GuardSignature(const char *text)
        : m_text(text)
    {
        if (!guardsignature::isSignature(text))
            guardsignature::signatureNotInTheDayLogForm();
    }
    // No day-log entry (kNoDayLogEntry).
    consteval GuardSignature(std::nullptr_t)
        : m_text(nullptr)
    {
    }
    // A signature put together while the program runs (a page that names its own class); the text
    // must outlive the guard.
    static GuardSignature composed(const char *text) { return GuardSignature(text, Composed{}); }

    constexpr const char *text() const { return m_text; }
    constexpr operator const char *() const { return m_text; }

private:
    struct Composed
    {
    };
    constexpr GuardSignature(const char *text, Composed)
        : m_text(text)
    {
    }

    const char *m_text;
};
