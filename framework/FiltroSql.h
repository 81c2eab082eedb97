#pragma once
/// The filter and sort sections of a list window's statement, as pure functions on its lines:
/// the condition line of one filter criterion, the rewrite of the WHERE section by the filter
/// dialog (TF_FiltroGlobal2) and of the ORDER BY section by a title click (TF_EntryGrid5).
///
/// A list statement is "SELECT * FROM(" around the real query, then optionally the marker line
/// "/* Clausula WHERE */" with the filter below it, then optionally the marker line
/// "/* Clausula ORDER BY */" with the sort below it:
///
///     SELECT * FROM(
///       SELECT ... FROM NOVRA_PEC.CARCACA_PESAGEM C ...
///     ) Q
///     /* Clausula WHERE */
///     WHERE
///       "peso1" > 200
///     AND  "descricao_especie" LIKE 'BO%'
///     /* Clausula ORDER BY */
///     ORDER BY "carcaca1"
///
/// Every value typed by the operator reaches the statement only as a literal written here: a
/// text quoted with its apostrophes doubled (and its backslashes, in an escape-string
/// literal), a number read by the module's number conversion and written back in digits, a
/// date read by the module's date conversion and written back as day/month/year digits. A
/// column name is taken from the query's own field list and written as a quoted identifier
/// with its double quotes doubled.

#include "platform/db/Query.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace pesagem::framework::filtro {

/// "/* Clausula WHERE */"
QString marcaWhere();
/// "/* Clausula ORDER BY */"
QString marcaOrderBy();

/// How the values of a column are written into a condition.
enum class Classe {
    Texto,  ///< quoted text
    Data,   ///< a date, through the server's date conversion
    Numero, ///< a number
};

/// The class of a field of the query: bounded and unbounded texts are texts, date-times are
/// dates, anything else is a number.
Classe classeDe(db::FieldClass fieldClass);

/// A column the operator may filter by.
struct Coluna {
    QString nome;
    Classe classe;
};

/// The columns of an open (or once opened) query, in field order.
QList<Coluna> colunasDe(const db::Query &query);

/// One filter criterion as the dialog keeps it (the criteria record).
struct Criterio {
    QString conector; ///< "E" or "OU"; ignored on the first criterion
    QString campo;    ///< a column name of the query
    QString operador; ///< one of operadores()
    QString valor1;
    QString valor2;
    bool operator==(const Criterio &) const = default;
};

/// The operators offered to the operator, sorted: "CONTENDO", "DENTRO", ... "NULO".
QStringList operadores();

/// `nome` as a quoted identifier: "peso1" -> "\"peso1\"", embedded double quotes doubled.
QString identificador(const QString &nome);

/// `valor` as a quoted text literal, its apostrophes doubled: O'Brien -> 'O''Brien'. A value
/// holding a backslash is written as an escape-string literal with its backslashes doubled
/// (a\b -> E'a\\b'), which the server reads alike whether standard_conforming_strings is on
/// or off.
QString literalTexto(const QString &valor);

/// `valor` as a LIKE pattern in which a backslash is an ordinary character (doubled, as the
/// server's LIKE escapes with it); percent signs and underscores stay wildcards.
QString padraoLike(const QString &valor);

/// `valor` read as a number by the module's conversion ("1.234,5") and written as a numeric
/// literal ("1234.5"); nothing when it is not a number.
std::optional<QString> literalNumero(const QString &valor);

/// `valor` read as a date by the module's conversion ("5/2/2024") and written as the server's
/// date conversion of day/month/four-digit year: to_date('05/02/2024', 'DD-MM-YYYY');
/// nothing when it is not a date.
std::optional<QString> literalData(const QString &valor);

/// Why a filter could not be built.
enum class Falha {
    Nenhuma,
    CriterioInvalido, ///< unknown column, operator or connector, or a value that is not a number
    DataInvalida,     ///< a value of a date column that is not a date
};

/// The condition line of one criterion, or the reason there is none.
struct Condicao {
    Falha falha = Falha::Nenhuma;
    QString linha;
};

/// The condition line of `criterio`: the connector (AND for "E", OR for "OU", nothing on the
/// first criterion), two blanks, the column as a quoted identifier, a blank, the SQL operator
/// and, after a blank, the value part. Values are trimmed; their literal form follows the class
/// of the column named by the criterion in `colunas` (matched without regard to case).
Condicao linhaCondicao(const Criterio &criterio, bool primeiro, const QList<Coluna> &colunas);

/// Index of the last line that is `marca` (compared trimmed, as a whole line); -1 when none is.
int ultimaLinha(const QStringList &linhas, const QString &marca);

/// A statement rewritten by the filter: `corpo` is the statement up to and including the new
/// filter, `cauda` the sort section that follows it.
struct Filtro {
    Falha falha = Falha::Nenhuma;
    QStringList corpo;
    QStringList cauda;
    QStringList comando() const { return corpo + cauda; }
};

/// Replaces the filter section of `sql` by `criterios`: the sort section (from the last ORDER
/// BY marker, when it is not on the first line) is kept apart, the old filter (from the last
/// WHERE marker, when it is not on the first line) is dropped, and, when there are criteria,
/// the WHERE marker, a line "WHERE " and one condition line per criterion are appended. With no
/// criteria the statement is left without a filter.
Filtro aplicaCriterios(const QStringList &sql, const std::vector<Criterio> &criterios,
                       const QList<Coluna> &colunas);

/// A statement that runs `corpo` without returning a row, to test whether the server accepts it.
QStringList comandoTeste(const QStringList &corpo);

/// The statement sorted by the column `campo`: the sort section (from the last ORDER BY marker,
/// when it is not on the first line) is dropped; the WHERE marker is added when the statement
/// has none; then the ORDER BY marker and "ORDER BY" with the quoted column.
QStringList ordenaPor(const QStringList &sql, const QString &campo);

} // namespace pesagem::framework::filtro
