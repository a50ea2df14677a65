#pragma once

#include <QString>

// An element nested depth levels deep ("<d><d>...</d></d>"), to put inside a service answer: the
// hostile shape that once held the window for minutes and overflowed the stack of the DOM.
inline QString nestedElements(int depth)
{
    return QStringLiteral("<d>").repeated(depth) + QStringLiteral("</d>").repeated(depth);
}
