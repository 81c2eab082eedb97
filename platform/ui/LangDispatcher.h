#pragma once
/// The translation dispatcher: three interface languages (1 Portuguese, 2 Spanish,
/// 3 English). Windows register a translation table keyed by the objectName of their
/// controls; changing the active language re-texts every registered window at once.
///
///     // in the window's constructor, after its controls exist:
///     LangDispatcher::main()->attach(this, {
///         {"B_Novo", {"&Novo", "&Nuevo", "&New"}},
///         {"B_Sair", {"&Sair", "&Salir", "E&xit"}},
///     });
///
/// An empty Spanish or English text keeps the Portuguese one. The data module owns the one
/// dispatcher of the module (siLangDispatcher_Main) and publishes it through main().

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <array>
#include <vector>

namespace pesagem::ui {

enum Language { Portuguese = 1, Spanish = 2, English = 3 };

/// Portuguese, Spanish, English texts of one key.
using Texts = std::array<QString, 3>;
using TranslationTable = QHash<QString, Texts>;

class LangDispatcher : public QObject {
    Q_OBJECT
public:
    explicit LangDispatcher(QObject *parent = nullptr);
    ~LangDispatcher() override;

    /// The module's dispatcher, or nullptr before the data module exists.
    static LangDispatcher *main();
    static void setMain(LangDispatcher *dispatcher);

    /// Language names in order: "Portuguese", "Spanish", "English".
    static QStringList languageNames();

    int activeLanguage() const { return m_language; }
    /// Sets the active language (values outside 1..3 become 1) and re-texts every window.
    void setActiveLanguage(int language);

    /// Registers a window's table and applies the active language to it now. The window is
    /// forgotten when it is destroyed.
    void attach(QWidget *window, const TranslationTable &table);
    /// Text of `key` in the active language, from `table` (the Portuguese text when the
    /// translation is empty, `fallback` when the key is missing).
    QString text(const TranslationTable &table, const QString &key, const QString &fallback = {}) const;

    /// The active language's text of a three-language entry.
    static QString pick(const Texts &texts, int language);

signals:
    void languageChanged(int language);

private:
    void apply(QWidget *window, const TranslationTable &table) const;

    struct Entry {
        QPointer<QWidget> window;
        TranslationTable table;
    };
    int m_language = Portuguese;
    std::vector<Entry> m_windows;
};

} // namespace pesagem::ui
