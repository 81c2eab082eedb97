#include "launcher/ConnInfo.h"

namespace pesagem::launcher {

QString ConnInfo::value(const QString &key) const
{
    for (const auto &p : pairs)
        if (p.first == key)
            return p.second;
    return {};
}

bool ConnInfo::hasKey(const QString &key) const
{
    for (const auto &p : pairs)
        if (p.first == key)
            return true;
    return false;
}

ConnInfo parseConnInfo(const QString &text)
{
    ConnInfo info;
    int i = 0;
    const int n = text.size();
    auto skipBlanks = [&] {
        while (i < n && text.at(i).isSpace())
            ++i;
    };
    skipBlanks();
    if (i == n)
        throw ConnInfoError{QStringLiteral("A cadeia de conexão está vazia.")};
    while (i < n) {
        const int keyStart = i;
        while (i < n && text.at(i) != QLatin1Char('=') && !text.at(i).isSpace())
            ++i;
        const QString key = text.mid(keyStart, i - keyStart);
        skipBlanks();
        if (key.isEmpty() || i >= n || text.at(i) != QLatin1Char('='))
            throw ConnInfoError{
                QStringLiteral("Cadeia de conexão inválida: falta \"=\" depois de \"%1\".").arg(key)};
        ++i;
        skipBlanks();
        QString value;
        if (i < n && text.at(i) == QLatin1Char('\'')) {
            ++i;
            bool closed = false;
            while (i < n) {
                const QChar c = text.at(i++);
                if (c == QLatin1Char('\\') && i < n) {
                    value += text.at(i++);
                } else if (c == QLatin1Char('\'')) {
                    closed = true;
                    break;
                } else {
                    value += c;
                }
            }
            if (!closed)
                throw ConnInfoError{
                    QStringLiteral("Cadeia de conexão inválida: aspas sem fechamento em \"%1\".").arg(key)};
        } else {
            while (i < n && !text.at(i).isSpace()) {
                if (text.at(i) == QLatin1Char('\\') && i + 1 < n)
                    ++i;
                value += text.at(i++);
            }
        }
        info.pairs.append({key, value});
        skipBlanks();
    }
    return info;
}

QString quoteConnValue(const QString &value)
{
    QString v = value;
    v.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('\''), QStringLiteral("\\'"));
    return QLatin1Char('\'') + v + QLatin1Char('\'');
}

QList<int> parsePorts(const QString &value)
{
    QList<int> ports;
    for (const QString &part : value.split(QLatin1Char(','))) {
        bool ok = false;
        const int port = part.trimmed().toInt(&ok);
        if (!ok || port < 1 || port > 65535)
            throw ConnInfoError{
                QStringLiteral(
                    "Porta inválida na cadeia de conexão: \"%1\" (informe um número de 1 a 65535).")
                    .arg(value)};
        ports << port;
    }
    return ports;
}

} // namespace pesagem::launcher
