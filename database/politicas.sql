-- Row-level security: a login reaches, for reading and for writing, only the lots of the
-- companies that novra.usuario_empresa grants it (novra.empresas_da_sessao: the rows of
-- session_user), and the rows and dependants of those lots. Whatever the client is (the window,
-- pesagem import, psql with the same login), another company's lot, its weighing rows, slaughter
-- records, import records, quarter stock, pens, prices, settlements and weighing record are not
-- there for it: a select does not list them, an update or delete does not reach them. A row
-- written into another company's lot, or a lot written onto another company's purchase order, is
-- refused with SQLSTATE 42501 and the sentence of the routines' company check ("O usuário
-- OPERADOR não tem permissão na empresa 2 do lote de abate 9."); a dependant written so, with
-- the server's own sentence for a row that row-level security refuses. Moving a lot onto another
-- company's order is refused by a trigger whatever the login's companies (triggers.sql).
--
-- Who is bound: every login but a superuser and the tables' owner, whom PostgreSQL never
-- binds. The routines that change a lot (closing, reopening, quartering, the weighing record)
-- run as their owner and check the same rights themselves (novra.confere_empresa). The archived
-- scale files are kept out of row-level security, which COPY does not allow: their text is read
-- by none of the module's roles (grants.sql) and each file written is checked against the
-- login's company in triggers.sql.
--
-- What the policies read: usuario_empresa by its key (usuario, codigo_empresa), once per
-- statement; for each row a statement reads, its purchase order, lot or weighing row by its key.
-- Each lookup is written "offset 0" so that the planner keeps it a lookup per row: it would
-- otherwise read every lot (or order) the login may see into a hash once per statement, which
-- costs less on a small database and more every year after (what a statement reads grows with
-- the lot at hand, never with the past). Every statement can run again: each policy is dropped
-- and made anew.

-- Read as UTF-8, with standard string literals, whatever the server's or database's defaults.
set client_encoding = 'UTF8';
set standard_conforming_strings = on;

-- The comparisons of numeric are leakproof. Row-level security lets the planner use a condition
-- of the statement (a lot's key, "where id_lote_abate = $1") in an index scan, before the policy,
-- only when its operator is marked LEAKPROOF, i.e. it reveals nothing of a row it rejects, through
-- an error or otherwise; without the mark every statement on a table with a policy reads the
-- whole table and checks each row's company first. Every key here is numeric, and numeric's
-- comparisons, like the integer and text ones that PostgreSQL marks, raise no error for any
-- value (NaN and every magnitude compare) and have no effect. The mark is the database's own
-- (a superuser's change of the catalogue): a database restored from a dump gets it again from
-- this file, through upgrade_guardas.sql.
alter function pg_catalog.numeric_eq(numeric, numeric) leakproof;
alter function pg_catalog.numeric_ne(numeric, numeric) leakproof;
alter function pg_catalog.numeric_lt(numeric, numeric) leakproof;
alter function pg_catalog.numeric_le(numeric, numeric) leakproof;
alter function pg_catalog.numeric_gt(numeric, numeric) leakproof;
alter function pg_catalog.numeric_ge(numeric, numeric) leakproof;

-- The purchase orders: the company is their own column.
alter table novra_pec.ordem_compra_gado enable row level security;
drop policy if exists pl_ordem_compra_gado_empresa on novra_pec.ordem_compra_gado;
create policy pl_ordem_compra_gado_empresa on novra_pec.ordem_compra_gado
    using (codigo_empresa in (select e from novra.empresas_da_sessao() e))
    with check (novra.confere_empresa(codigo_empresa, null));

-- The lots: the company is their purchase order's (a lot whose order the login cannot see is
-- not there for it).
alter table novra_pec.lote_abate enable row level security;
drop policy if exists pl_lote_abate_empresa on novra_pec.lote_abate;
create policy pl_lote_abate_empresa on novra_pec.lote_abate
    using (exists (select 1 from novra_pec.ordem_compra_gado o
                    where o.id_ordem_compra_gado = lote_abate.id_ordem_compra_gado offset 0))
    with check (novra_pec.ordem_compra_confere_permissao(id_ordem_compra_gado, id_lote_abate));

-- The weighing rows: their lot's.
alter table novra_pec.carcaca_pesagem enable row level security;
drop policy if exists pl_carcaca_pesagem_empresa on novra_pec.carcaca_pesagem;
create policy pl_carcaca_pesagem_empresa on novra_pec.carcaca_pesagem
    using (exists (select 1 from novra_pec.lote_abate l
                    where l.id_lote_abate = carcaca_pesagem.id_lote_abate offset 0))
    with check (novra_pec.lote_abate_confere_permissao(id_lote_abate));

-- The import records of the weighing rows: their row's.
alter table novra_pec.carcaca_pesagem_importacao enable row level security;
drop policy if exists pl_carcaca_pesagem_importacao_empresa on novra_pec.carcaca_pesagem_importacao;
create policy pl_carcaca_pesagem_importacao_empresa on novra_pec.carcaca_pesagem_importacao
    using (exists (select 1 from novra_pec.carcaca_pesagem c
                    where c.id_carcaca_pesagem = carcaca_pesagem_importacao.id_carcaca_pesagem offset 0));

-- The lot's other dependants, each with its lot's key: its lot's.
do $dependentes$
declare
    t text;
begin
    foreach t in array array['novra_pec.registro_abate', 'novra_pcp.estoque_quarteio',
                             'novra_pec.lote_abate_curral', 'novra_pec.preco_lote_abate',
                             'novra_pec.acerto_lote', 'novra_pec.captura_peso',
                             'novra_pec.captura_peso_cadeia'] loop
        execute format('alter table %s enable row level security', t);
        execute format('drop policy if exists pl_empresa on %s', t);
        execute format('create policy pl_empresa on %1$s using (exists (select 1 from novra_pec.lote_abate l'
                       ' where l.id_lote_abate = %1$s.id_lote_abate offset 0))', t);
    end loop;
end
$dependentes$;
