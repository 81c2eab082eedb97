-- Which upgrades an installed database has: one row of novra.schema_version per upgrade file
-- (upgrade_balanca, upgrade_indices, upgrade_ocupacao, upgrade_registro_peso, upgrade_guardas),
-- set by the file when it has run. install.sql writes every row at once (a new install has
-- them all), and each upgrade_*.sql first checks (call novra.schema_version_confere) that the
-- database has the upgrades before it in that order, then sets its own row.
--
-- A database installed before this table gets it from the first upgrade it runs, with a row
-- for each upgrade whose work it already finds there (the catalogue tells: a column, a table,
-- an index of that upgrade).
--
--     select versao, aplicada_em, observacao from novra.schema_version order by aplicada_em;
--
-- Every statement can run again.

-- Read as UTF-8, with standard string literals, whatever the server's or database's defaults.
set client_encoding = 'UTF8';
set standard_conforming_strings = on;

create table if not exists novra.schema_version (
    versao      varchar(60) not null,   -- the upgrade file without ".sql"
    aplicada_em timestamptz not null default clock_timestamp(),
    observacao  text,                   -- what the upgrade left undone, when it could not do all
    constraint pk_schema_version primary key (versao)
);

-- The upgrades, in the order they are run.
create or replace function novra.schema_version_ordem() returns text[]
    language sql immutable
as $$
    select array['upgrade_balanca', 'upgrade_indices', 'upgrade_ocupacao', 'upgrade_registro_peso',
                 'upgrade_guardas']
$$;

-- A database that had no rows yet: the upgrades whose work is there already.
insert into novra.schema_version (versao, observacao)
select v.versao, 'found in the catalogue'
  from (values ('upgrade_balanca',
                exists (select 1 from pg_catalog.pg_attribute
                         where attrelid = 'novra_pcp.parametro_balanca'::regclass
                           and attname = 'balanca_ligacao' and not attisdropped)),
               ('upgrade_indices', to_regclass('novra_pec.ix_carcaca_pesagem_endereco_b_a') is not null),
               ('upgrade_ocupacao', to_regclass('novra_pec.ocupacao_endereco_carcaca') is not null),
               ('upgrade_registro_peso', to_regclass('novra_pec.captura_peso') is not null)) v (versao, presente)
 where v.presente
   and not exists (select 1 from novra.schema_version);

-- Refuses to go on (an exception that stops the upgrade file) when the database lacks an upgrade
-- that comes before p_versao, naming the file to run first.
create or replace procedure novra.schema_version_confere(p_versao text)
    language plpgsql
as $$
declare
    v_anterior text;
begin
    foreach v_anterior in array (novra.schema_version_ordem())[1:array_position(novra.schema_version_ordem(), p_versao) - 1] loop
        if not exists (select 1 from novra.schema_version s where s.versao = v_anterior) then
            raise exception '%.sql: the database has not had %.sql yet; run it first (database/README.md, "Upgrades")',
                            p_versao, v_anterior;
        end if;
    end loop;
end
$$;

-- Records that p_versao has run (again), with what it left undone, if anything.
create or replace procedure novra.schema_version_registra(p_versao text, p_observacao text default null)
    language sql
as $$
    insert into novra.schema_version (versao, observacao)
    values (p_versao, p_observacao)
    on conflict (versao) do update set aplicada_em = clock_timestamp(), observacao = excluded.observacao
$$;
