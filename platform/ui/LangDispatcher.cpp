/*
 * Keeps the active interface language and the translation tables of registered windows, and writes
 * the chosen text into each named control. attach stores a window with its table and applies it at
 * once. setActiveLanguage stores the clamped language, drops destroyed windows, re-applies every
 * table and then emits languageChanged. pick chooses one of the three texts. The process-wide
 * pointer set by setMain is what main() returns, and the dialogs read their language from it.
 */
#include "platform/ui/LangDispatcher.h"

#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>

namespace pesagem::ui {

namespace {
// Set only by setMain; reset by that dispatcher's destructor, so main() never returns a destroyed
// object.
LangDispatcher *g_main = nullptr;

/// Sets the visible text of one named object, whatever its kind.
void setTextOf(QObject *object, const QString &text)
{
    // Kinds are tried in this order; a widget gets its window title only when it is a window and
    // matches none of the earlier kinds, and any other object is left as it is.
    if (auto *b = qobject_cast<QAbstractButton *>(object))
        b->setText(text);
    else if (auto *a = qobject_cast<QAction *>(object))
        a->setText(text);
    else if (auto *l = qobject_cast<QLabel *>(object))
        l->setText(text);
    else if (auto *g = qobject_cast<QGroupBox *>(object))
        g->setTitle(text);
    else if (auto *m = qobject_cast<QMenu *>(object))
        m->setTitle(text);
    else if (auto *w = qobject_cast<QWidget *>(object); w && w->isWindow())
        w->setWindowTitle(text);
}
} // namespace

LangDispatcher::LangDispatcher(QObject *parent) : QObject(parent)
{
    setObjectName(QStringLiteral("siLangDispatcher_Main"));
}

LangDispatcher::~LangDispatcher()
{
    if (g_main == this)
        g_main = nullptr;
}

LangDispatcher *LangDispatcher::main()
{
    return g_main;
}
void LangDispatcher::setMain(LangDispatcher *dispatcher)
{
    g_main = dispatcher;
}

QStringList LangDispatcher::languageNames()
{
    return {QStringLiteral("Portuguese"), QStringLiteral("Spanish"), QStringLiteral("English")};
}

QString LangDispatcher::pick(const Texts &texts, int language)
{
    // Out-of-range values such as 0 or 4 are treated as Portuguese.
    if (language < Portuguese || language > English)
        language = Portuguese;
    // Languages 1..3 index the array 0..2; e.g. English, 3, reads texts[2].
    const QString &t = texts[static_cast<size_t>(language - 1)];
    // An empty translation gives the Portuguese text; if that is empty too, the result is empty.
    return t.isEmpty() ? texts[0] : t;
}

void LangDispatcher::setActiveLanguage(int language)
{
    if (language < Portuguese || language > English)
        language = Portuguese;
    m_language = language;
    // A QPointer becomes null when its window is destroyed, so dead windows are pruned before any
    // table is applied.
    std::erase_if(m_windows, [](const Entry &e) { return e.window.isNull(); });
    for (const Entry &e : m_windows)
        apply(e.window, e.table);
    emit languageChanged(language);
}

void LangDispatcher::attach(QWidget *window, const TranslationTable &table)
{
    std::erase_if(m_windows, [](const Entry &e) { return e.window.isNull(); });
    m_windows.push_back({window, table});
    apply(window, table);
}

QString LangDispatcher::text(const TranslationTable &table, const QString &key, const QString &fallback) const
{
    const auto it = table.constFind(key);
    return it == table.constEnd() ? fallback : pick(*it, m_language);
}

void LangDispatcher::apply(QWidget *window, const TranslationTable &table) const
{
    for (auto it = table.constBegin(); it != table.constEnd(); ++it) {
        const QString text = pick(it.value(), m_language);
        // A key naming the window itself sets its own text and skips the child search.
        if (window->objectName() == it.key()) {
            setTextOf(window, text);
            continue;
        }
        // findChildren searches recursively, so every descendant with that name gets the same
        // text; a key matching no object does nothing.
        for (QObject *o : window->findChildren<QObject *>(it.key()))
            setTextOf(o, text);
    }
}

} // namespace pesagem::ui
