#pragma once
/// The localizer of Qt's own built-in texts (context menus of edits, buttons of standard
/// dialogs, the calendar of date edits), loaded from "traducaodevexpress.ini".
///
/// The file holds one section per language, in order; each line is "source=translation",
/// where source is Qt's own English text ("&Copy", "Select All", "Today"); quotes around a
/// value are removed and "\n" stands for a line break. load(file, index) takes the section at
/// `index` (from 0), clamped to the last section when the file has fewer.

#include <QHash>
#include <QString>
#include <QTranslator>

namespace pesagem::host {

class Localizer : public QTranslator {
    Q_OBJECT
public:
    using QTranslator::QTranslator;

    /// False when the file cannot be read or has no section.
    bool load(const QString &file, int languageIndex);
    /// The chosen section's name.
    QString languageName() const { return m_language; }

    bool isEmpty() const override { return m_texts.isEmpty(); }
    QString translate(const char *context, const char *sourceText, const char *disambiguation = nullptr,
                      int n = -1) const override;

private:
    QString m_language;
    QHash<QString, QString> m_texts;
};

} // namespace pesagem::host
