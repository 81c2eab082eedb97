#pragma once
/// The common routines that every window of the module calls: server clock, current user,
/// company and workstation, configuration values, sequences, a key lookup, the audit log and
/// the unsaved-change test. Each database routine runs one statement on "Data_Base" through a
/// temporary query released on every path; none keeps state, caches or opens a transaction.
/// Database errors reach the caller unchanged, except where a routine says otherwise.

#include <QDateTime>
#include <QString>
#include <QVariant>

namespace pesagem::db {
class Query;
}

namespace pesagem::common {

/// Writes an audit record when the setting "ativa_log_auditoria" is the number 0, the user is
/// not NOVRA and an entry grid window has been created. A record the server refuses throws
/// db::DbError "O registro de auditoria não pôde ser gravado (<the server's sentence>); nada foi
/// feito.": the audited action stops there.
void GravaLogAuditoria(const QString &log, const QString &action, const QString &form);

/// RAZAO_SOCIAL of the company, upper-cased (a to z only); "<Todas>" for codes <= 0 without
/// reading the database; "" for an unknown code.
QString NomeEmpresa(double codigo);

/// The database account, spelt as the server spells it.
QString UsuarioAtual();

/// First column of "SELECT campo FROM tabela WHERE campoChave = :1 [AND (condicao)]" with the
/// value bound as text; null when no row. Callers pass fixed table and column names only.
QVariant BuscaCampo(const QString &tabela, const QString &campo, const QString &campoChave,
                    const QString &condicao, const QVariant &valor);

/// Column `nome` of the one-row configuration table; null when the table is empty. Callers
/// pass fixed setting names only; an unknown name raises the server's error.
QVariant ValorConfiguracao(const QString &nome);

/// The session's current company.
int EmpresaAtual();

/// Next value of a sequence (name trimmed). Any failure raises "Sequence <name> não existe!".
double ProximoSequencial(const QString &nomeSequence);

/// The server's date-time.
QDateTime DataServidor();

/// True when the current record of `dataSet` holds a change: a modified large-text field,
/// a field whose text differs from its old text while editing, or a non-null field while
/// inserting. False for none, a closed dataset or no current record.
bool DataSetAlterado(const db::Query *dataSet);

/// Workstation name: "ClientName" when usable, else the computer name; upper-cased (a to z).
QString NomeTerminal();

/// Upper-cases only the letters a to z (accented letters stay as they are).
QString MaiusculasAscii(const QString &text);

/// The entry-window flag: set when any entry grid window is created, never cleared.
void MarcaJanelaEntrada();
bool JanelaEntradaCriada();

} // namespace pesagem::common
