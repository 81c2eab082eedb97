#include "platform/db/PreparedStatement.h"

#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/SqlText.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <vector>

namespace pesagem::db {

struct PreparedStatement::Private {
    QString databaseName;
    QString statement;
    /// Distinct parameter names in order of first appearance; parameter i is "$i+1".
    QStringList names;
    std::vector<QVariant> values;
    std::vector<bool> bound;
    QString prepared;
    std::unique_ptr<QSqlQuery> query;
    QStringList columns;
    std::vector<QVariantList> rows;

    int indexOf(const QString &name) const
    {
        for (int i = 0; i < names.size(); ++i)
            if (names.at(i).compare(name, Qt::CaseInsensitive) == 0)
                return i;
        throw DbError(QStringLiteral("Parâmetro '%1' não encontrado").arg(name));
    }

    void set(const QString &name, const QVariant &value)
    {
        const int i = indexOf(name);
        values[i] = value;
        bound[i] = true;
    }

    void run()
    {
        for (int i = 0; i < names.size(); ++i)
            if (!bound[i])
                throw DbError(QStringLiteral("Sem valor para o parâmetro '%1'").arg(names.at(i)));
        if (!query) {
            auto q = std::make_unique<QSqlQuery>(Database::named(databaseName).ensureConnected());
            if (!q->prepare(prepared))
                throw DbError(q->lastError(), statement);
            query = std::move(q);
        }
        for (int i = 0; i < names.size(); ++i)
            query->bindValue(i, values[i]);
        rows.clear();
        columns.clear();
        if (!query->exec())
            throw DbError(query->lastError(), statement);
    }
};

PreparedStatement::PreparedStatement(const QString &databaseName, const QStringList &sql)
    : d(std::make_unique<Private>())
{
    d->databaseName = databaseName;
    d->statement = sql.join(u'\n');
    const sqltext::Scan scan = sqltext::scan(d->statement, false);
    for (const sqltext::Placeholder &p : scan.placeholders) {
        bool seen = false;
        for (const QString &n : d->names)
            seen = seen || n.compare(p.name, Qt::CaseInsensitive) == 0;
        if (!seen)
            d->names << p.name;
    }
    d->values.resize(d->names.size());
    d->bound.resize(d->names.size(), false);
    // ":name" becomes the server's "$n", one number per distinct name.
    d->prepared = d->statement;
    for (auto p = scan.placeholders.rbegin(); p != scan.placeholders.rend(); ++p)
        d->prepared.replace(p->position, p->length, QStringLiteral("$%1").arg(d->indexOf(p->name) + 1));
}

PreparedStatement::~PreparedStatement() = default;

QString PreparedStatement::text() const
{
    return d->statement;
}

void PreparedStatement::setDouble(const QString &name, double value)
{
    d->set(name, value);
}

void PreparedStatement::setText(const QString &name, const QString &value)
{
    d->set(name, value.isEmpty() ? QVariant() : QVariant(value));
}

void PreparedStatement::setDateTime(const QString &name, const QDateTime &value)
{
    // Written as ISO text, which the server reads whatever its date style.
    d->set(name, value.isValid() ? QVariant(value.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")))
                                 : QVariant());
}

void PreparedStatement::setNull(const QString &name)
{
    d->set(name, QVariant());
}

int PreparedStatement::exec()
{
    d->run();
    const int n = d->query->numRowsAffected();
    d->query->finish();
    return n;
}

bool PreparedStatement::open()
{
    d->run();
    if (!d->query->isSelect())
        throw DbError(QStringLiteral("O comando não retorna registros"));
    const QSqlRecord record = d->query->record();
    for (int i = 0; i < record.count(); ++i)
        d->columns << record.fieldName(i);
    while (d->query->next()) {
        QVariantList row;
        row.reserve(record.count());
        for (int i = 0; i < record.count(); ++i)
            row << (d->query->isNull(i) ? QVariant() : d->query->value(i));
        d->rows.push_back(std::move(row));
    }
    d->query->finish();
    return !d->rows.empty();
}

int PreparedStatement::rowCount() const
{
    return int(d->rows.size());
}

QVariant PreparedStatement::value(int row, const QString &column) const
{
    if (row < 0 || row >= rowCount())
        throw DbError(QStringLiteral("Registro %1 não encontrado").arg(row));
    for (int i = 0; i < d->columns.size(); ++i)
        if (d->columns.at(i).compare(column, Qt::CaseInsensitive) == 0)
            return d->rows[row].at(i);
    throw DbError(QStringLiteral("Campo '%1' não encontrado").arg(column));
}

} // namespace pesagem::db
