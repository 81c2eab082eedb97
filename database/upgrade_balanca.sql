-- Upgrade of an installed database: the scale link of a scale station.
--
-- Adds the nullable balanca_ columns (and their checks) to novra_pcp.parametro_balanca, as
-- tables.sql creates them for a new install: the link, and the later columns of the settle
-- time, the rule between two captures, the zero band and net readings. Existing rows are kept:
-- a row without a link stays without one (the weights are typed as before), and a linked row
-- gets the defaults of the new columns (the return to zero, gross only). Idempotent: a second
-- run changes nothing. Recorded in novra.schema_version.
--
-- Run as a superuser (or the owner of the table):
--     psql "CONNINFO" -X -q -v ON_ERROR_STOP=1 -f database/upgrade_balanca.sql

-- Read as UTF-8, with standard string literals, whatever the server's or database's defaults.
set client_encoding = 'UTF8';
set standard_conforming_strings = on;

\set ON_ERROR_STOP on
set client_min_messages = warning;

begin;

\ir schema_version.sql
call novra.schema_version_confere('upgrade_balanca');

alter table novra_pcp.parametro_balanca
    add column if not exists balanca_ligacao           varchar(200),
    add column if not exists balanca_baud              numeric(7),
    add column if not exists balanca_bits_dados        numeric(1),
    add column if not exists balanca_paridade          char(1),
    add column if not exists balanca_bits_parada       numeric(1),
    add column if not exists balanca_formato           varchar(10),
    add column if not exists balanca_padrao            varchar(400),
    add column if not exists balanca_unidade           varchar(5),
    add column if not exists balanca_capacidade        numeric(12,3),
    add column if not exists balanca_peso_minimo       numeric(12,3),
    add column if not exists balanca_leituras_estaveis numeric(3),
    add column if not exists balanca_tempo_assentamento numeric(6),
    add column if not exists balanca_retorno           varchar(10),
    add column if not exists balanca_zona_zero         numeric(12,3),
    add column if not exists balanca_diferenca_minima  numeric(12,3),
    add column if not exists balanca_liquido           numeric(1);

-- The checks, each added only when missing (PostgreSQL has no "add constraint if not exists").
do $checks$
declare
    c record;
begin
    for c in
        select * from (values
            ('ck_parametro_balanca_serial',
             '(balanca_baud is null or balanca_baud > 0)
              and (balanca_bits_dados is null or balanca_bits_dados between 5 and 8)
              and (balanca_paridade is null or balanca_paridade in (''N'', ''E'', ''O''))
              and (balanca_bits_parada is null or balanca_bits_parada in (1, 2))'),
            ('ck_parametro_balanca_formato',
             'balanca_formato is null or balanca_formato in (''CSV'', ''STX'', ''STX-CS'', ''REGEX'')'),
            ('ck_parametro_balanca_padrao',
             'balanca_formato is distinct from ''REGEX'' or balanca_padrao is not null'),
            ('ck_parametro_balanca_pesos',
             '(balanca_peso_minimo is null or balanca_peso_minimo >= 0)
              and (balanca_capacidade is null or balanca_capacidade > coalesce(balanca_peso_minimo, 0))'),
            ('ck_parametro_balanca_leituras',
             'balanca_leituras_estaveis is null or balanca_leituras_estaveis between 1 and 100'),
            ('ck_parametro_balanca_assentamento',
             'balanca_tempo_assentamento is null or balanca_tempo_assentamento >= 0'),
            ('ck_parametro_balanca_retorno',
             '(balanca_retorno is null or balanca_retorno in (''ZERO'', ''DIFERENCA'', ''NENHUM''))
              and (balanca_retorno is distinct from ''DIFERENCA'' or balanca_diferenca_minima is not null)
              and (balanca_diferenca_minima is null or balanca_diferenca_minima > 0)'),
            ('ck_parametro_balanca_zona',
             'balanca_zona_zero is null
              or (balanca_zona_zero > 0 and balanca_zona_zero <= coalesce(balanca_peso_minimo, balanca_zona_zero))'),
            ('ck_parametro_balanca_liquido',
             'balanca_liquido is null or balanca_liquido in (0, 1)')
        ) as v(nome, condicao)
    loop
        if not exists (select 1 from pg_constraint
                        where conname = c.nome
                          and conrelid = 'novra_pcp.parametro_balanca'::regclass) then
            execute format('alter table novra_pcp.parametro_balanca add constraint %I check (%s)',
                           c.nome, c.condicao);
        end if;
    end loop;
end
$checks$;

call novra.schema_version_registra('upgrade_balanca');

commit;
