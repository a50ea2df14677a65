#pragma once

#include <QLabel>

class QTextLayout;

// A word-wrapped label that may also break inside a word that is wider than its line: a file path,
// an address, a long name. Prose still breaks between words; only such a word is broken where the
// line ends, instead of running past the label's edge and being cut off. The text stays exactly as
// given (no invisible break characters), so what is copied or read out from the label is the text.
//
// Plain text only. The style sheet's font, colour, margins and bounds apply as to any label.
class WrapAnywhereLabel : public QLabel
{
public:
    explicit WrapAnywhereLabel(const QString &text, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // Lays the text out in lines of `width` pixels; returns the size the lines take.
    QSizeF layOut(QTextLayout *layout, qreal width) const;
    // The label's margins around its text: the contents margins and QLabel's own margin.
    QMargins textMargins() const;
};
