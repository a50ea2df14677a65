#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

class QSettings;

// Single values of one INI file. Every call opens the file and closes it again, so each caller
// sees what the others wrote and nothing stays open. A path that leads to anything but a regular
// file (RegularFile.h) reads as an empty file and is never written; a value not written is logged.
// No lock of its own: the daily log serialises its writes, everything else runs on the GUI thread.
class MyIni : public QObject
{
    Q_OBJECT
public:
    MyIni(QObject *parent, const QString &path);

    void setValue(const QString &key, const QString &value);
    // Adds key = value at the end of the file, as QSettings writes it, for a file that holds its
    // keys in one section (a new file gets the section's head): it costs the entry, where
    // setValue rewrites the whole file and waits for the disk to keep it. A key already there
    // stays in the text, and every reader (QSettings) takes the last one. The file grows no
    // further than its readers read (kMaxSettingsFileBytes): an entry that would take it past
    // that is not written. False when nothing was written (logged).
    bool appendValue(const QString &key, const QString &value);
    // The stored text; empty for a missing key or file.
    QString value(const QString &key) const;

    QString path() const { return m_sPath; }

    // ini.setValue(key, value) for a settings file that must still read afterwards: every reader
    // refuses a file past kMaxSettingsFileBytes whole, so a value that would take it there (text
    // of the service, of a page) is not set, and the key keeps what it held. False then (logged).
    // The count is g_setSettingsValueWithin's (platform/SettingsWithin.h), which the writers below
    // this layer use too: values set one after another on one object count together, so every
    // value set on that object must come through here. setValue and appendValue keep the same
    // bound.
    static bool setValueWithin(QSettings &ini, const QString &key, const QVariant &value);

private:
    const QString m_sPath;
};
