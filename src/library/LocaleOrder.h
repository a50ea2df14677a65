#pragma once

#include <QCollator>
#include <QList>
#include <QString>

#include <algorithm>
#include <numeric>
#include <vector>

// Characters of a text that its collation key is made of. A key costs time and memory with its
// text's length (a title of 16,000 characters takes a millisecond and tens of kilobytes), while no
// real order depends on what follows the first few hundred: texts equal that far keep their order.
inline constexpr qsizetype kSortKeyCharacters = 256;

// Orders a list by a text of each entry the way localeLessThan (QString::localeAwareCompare)
// orders texts, keeping entries with equal texts (up to kSortKeyCharacters) in their previous
// order. Each text is turned into its collation key once, so a library of thousands sorts in a
// fraction of the time that comparing the texts pair by pair would take.
template <typename T, typename TextOf> void g_stableLocaleSort(QList<T> &list, TextOf textOf)
{
    const qsizetype count = list.size();
    if (count < 2)
        return;
    std::vector<QCollatorSortKey> keys;
    keys.reserve(size_t(count));
    for (const T &entry : std::as_const(list)) {
        const QString text = textOf(entry);
        qsizetype length = std::min(text.size(), kSortKeyCharacters);
        // A pair of surrogates is one character: never cut between the two.
        if (length < text.size() && length > 0 && text.at(length - 1).isHighSurrogate())
            --length;
        keys.push_back(QCollator::defaultSortKey(length < text.size() ? text.left(length) : text));
    }
    std::vector<qsizetype> order(static_cast<size_t>(count));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&keys](qsizetype a, qsizetype b) {
        return keys[size_t(a)].compare(keys[size_t(b)]) < 0;
    });
    QList<T> sorted;
    sorted.reserve(count);
    for (qsizetype index : order)
        sorted.append(list.at(index));
    list = std::move(sorted);
}
