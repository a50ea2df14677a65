#pragma once

#include <QString>

// An element nested depth levels deep ("<d><d>...</d></d>"), to put inside a service answer: the
// hostile shape that once held the window for minutes and overflowed the stack of the DOM.
inline QString nestedElements(int depth)
{
    return QStringLiteral("<d>").repeated(depth) + QStringLiteral("</d>").repeated(depth);
}

// An element with count attributes (" a0='1' a1='1' ..."), to put inside an opening tag: the
// reader checks repeated names pair by pair, in time that grows with the square of the count.
inline QString manyAttributes(int count)
{
    QString text;
    for (int i = 0; i < count; ++i)
        text += QStringLiteral(" a%1='1'").arg(i);
    return text;
}

// A document type whose entity, expanded, is a thousand times its text, to stand before a root
// element whose text or values reference "&b;": each reference a kilobyte.
inline QString entityDoctype(const QString &root)
{
    return QStringLiteral("<!DOCTYPE %1 [<!ENTITY a \"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
                          "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\"><!ENTITY b \"%2\">]>")
        .arg(root, QStringLiteral("&a;").repeated(10));
}

// count namespace declarations (" xmlns:p0='u0' xmlns:p1='u1' ..."), to put inside an opening tag:
// a reader that resolves namespaces searches every one in scope for each name it reads.
inline QString namespaceDeclarations(int count)
{
    QString text;
    for (int i = 0; i < count; ++i)
        text += QStringLiteral(" xmlns:p%1='u%1'").arg(i);
    return text;
}
