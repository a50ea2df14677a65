#pragma once

#include "shell/kvrShadowDlg.h"

#include <QString>
#include <QStringList>

class QLabel;
class QLineEdit;

// The small dialog in which the user names a favourite song list, new or renamed. It refuses an
// empty name and a name some list already has (exactly, after trimming), telling why in a message
// box and staying open; it sends nothing itself. The caller fills m_slExistingNames, may change
// the title and the text, runs exec() and on acceptance reads acceptedName().
//
// The field never takes a backquote or more than 30 characters from the keyboard; a text the
// program puts in is not checked by it.
//
// A local object of its caller, with the main window as parent. GUI thread only.
class kvrInputWidget : public kvrShadowDlg
{
    Q_OBJECT
public:
    kvrInputWidget(QWidget *parent, const QString &initialText);
    ~kvrInputWidget() override;

    // The names of the existing lists, filled by the caller before exec().
    QStringList m_slExistingNames;

    // The trimmed name once accepted; empty before.
    QString acceptedName() const { return m_sName; }
    QLineEdit *lineEdit() const { return m_pLineEdit; }
    QLabel *titleLabel() const { return m_pTitleLabel; }

private slots:
    void saveContent();

private:
    QString m_sName;
    QLineEdit *m_pLineEdit = nullptr;
    QLabel *m_pTitleLabel = nullptr;
};
