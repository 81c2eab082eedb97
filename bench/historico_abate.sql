-- A year of slaughter before today, for the benchmarks' second pass and for the statement
-- plans test: what a plant's server holds after a year of work. Load it as a superuser into a
-- database that holds install.sql and demo.sql (the demonstration's today stays as it is):
--
--     psql "CONNINFO" -X -q -v ON_ERROR_STOP=1 -f bench/historico_abate.sql
--     psql "CONNINFO" -X -q -v ON_ERROR_STOP=1 -v dias=20 -v lotes=10 -f bench/historico_abate.sql
--
-- Variables (default: the plant of the benchmarks):
--   dias       slaughter days, the weekdays before today (250: a year)
--   lotes      lots a day, spread over companies 1, 2 and 3 (40)
--   animais    animals a lot (50: 2,000 animals a day)
--   camaras    cold chambers of the history, spread over the three companies (40)
--   enderecos  storage addresses of each of those chambers (50: 2,000 addresses)
--
-- What it adds (keys past the demonstration's, from 100,000 for lots, orders, chambers and
-- addresses, from 1,000,000 for weighing rows and what hangs on them):
--   * company 3 with its parameters, weight classes, warehouse, production line and station,
--     and both demonstration users allowed to work for it;
--   * `entidade`: 2,000 cattle owners;
--   * `camara` (capacity 80 records a day, every tenth a sequestration chamber) and
--     `endereco_almoxarifado` (collective, 2,000 places each; every 25th keeps one product);
--     a block and its release for every 20th address;
--   * per lot: its purchase order, receipt, receipt item and pen (animais head, one dead at
--     the pen in every 17th lot), closed the same day; lots older than 20 slaughter days are
--     released to invoicing and have a closed settlement; every lot has two prices;
--   * per animal: the weighing row (weights 100 to 190 kg a side, species, class, quality,
--     destination, typing, age; every third goes to export, every 211th died in transport),
--     its slaughter record and its chamber-opening item; rows older than five slaughter days
--     have left their addresses (`data_baixa`);
--   * every second lot was imported: its rows have no address (as the file import writes
--     them), an import record each, and the lot its archived scale file (one line per animal);
--     the other lots were generated, side A and side B in two neighbouring addresses of one of
--     the company's chambers;
--   * quarter stock (four pieces) of every export row, the lots being closed;
--   * one chamber opening per chamber and slaughter day, released;
--   * the audit rows of each closing (and of a reopening and closing again in every 30th lot).
-- Triggers are not fired while loading (session_replication_role replica): what they would
-- have written is written here (the addresses' occupancy counted again at the end). Every sequence then continues after the highest key, and the
-- tables are vacuumed and analysed as the server's autovacuum would have done over the year.

set client_encoding = 'UTF8';
set standard_conforming_strings = on;

\set ON_ERROR_STOP on
set client_min_messages = warning;

\if :{?dias}
\else
\set dias 250
\endif
\if :{?lotes}
\else
\set lotes 40
\endif
\if :{?animais}
\else
\set animais 50
\endif
\if :{?camaras}
\else
\set camaras 40
\endif
\if :{?enderecos}
\else
\set enderecos 50
\endif

begin;

do $guard$
begin
    if exists (select 1 from novra_pec.lote_abate where id_lote_abate >= 100000) then
        raise exception 'historico_abate.sql: the history is already loaded in the database "%"',
                        current_database();
    end if;
end
$guard$;

set local session_replication_role = replica;
set local work_mem = '64MB';

------------------------------------------------------------------------------------------
-- Company 3 and what every company needs
------------------------------------------------------------------------------------------

insert into novra_fis.empresa (codigo_empresa, razao_social)
values (3, 'FRIGORÍFICO BOM GADO LTDA - UNIDADE 3');

insert into novra.usuario_empresa (usuario, codigo_empresa)
select distinct u.usuario, 3 from novra.usuario_empresa u where u.codigo_empresa = 1;

insert into novra_pec.parametros
       (codigo_empresa, perc_desconto_acerto_preco, utiliza_desconto_default_preco, informar_animais_mortos,
        utiliza_desclassificacao_banda, tara_pesagem_carcaca, tipificacao_mortos, tipificacao_sequestro,
        codigo_almoxarifado_padrao, codigo_tipo_movimentacao, utiliza_end_class_final)
values (3, 0, 0, 0, 0, 1.5, 3, 4, 5, 1, 0);

insert into novra_pec.classificacao_pesagem
       (id_classificacao_pesagem, descricao, id_especie_gado, peso_inicial, peso_final, ativo, codigo_empresa)
select 200 + c.id_classificacao_pesagem % 100, c.descricao, c.id_especie_gado, c.peso_inicial, c.peso_final,
       c.ativo, 3
  from novra_pec.classificacao_pesagem c
 where c.codigo_empresa = 1 and c.id_classificacao_pesagem between 11 and 46;

insert into novra_mat.v_almoxarifado (codigo_almoxarifado, codigo_empresa, descricao) values
    (5, 3, 'CÂMARAS FRIAS - UNIDADE 3'),
    (6, 3, 'PRODUÇÃO ABATE - UNIDADE 3');
insert into novra_pcp.linha_producao (id_linha_producao, descricao, codigo_almoxarifado_producao)
values (3, 'ABATE BOVINOS - UNIDADE 3', 6);

insert into novra_pcp.parametro_balanca (codigo_empresa, estacao, descricao)
select 3, p.estacao, 'BALANÇA DE CARCAÇAS - UNIDADE 3'
  from novra_pcp.parametro_balanca p
 where p.codigo_empresa = 1;

insert into novra_ven.entidade (id_entidade, nome)
select 100 + n, 'PECUARISTA ' || lpad(n::text, 4, '0')
  from generate_series(1, 2000) n;

------------------------------------------------------------------------------------------
-- Slaughter days, chambers, addresses
------------------------------------------------------------------------------------------

create temporary table h_dia on commit drop as
select row_number() over (order by d.dt)::int as dia, d.dt::timestamp as data
  from (select dt::date as dt
          from generate_series(current_date - 2 * :dias - 7, current_date - 1, interval '1 day') dt
         where extract(isodow from dt) < 6
         order by dt desc
         limit :dias) d;

-- Chamber c (1..camaras) belongs to company (c - 1) % 3 + 1; its warehouse is that company's.
create temporary table h_camara on commit drop as
select c, 100 + c as id_camara, (c - 1) % 3 + 1 as empresa,
       case (c - 1) % 3 when 0 then 1 when 1 then 2 else 5 end as almoxarifado,
       (c - 1) / 3 as ordem_empresa,
       count(*) over (partition by (c - 1) % 3) as camaras_empresa
  from generate_series(1, :camaras) c;

insert into novra_mat.camara (id_camara, descricao, tipo_camara, capacidade, ativo, sequencia_armazenagem)
select id_camara, 'CÂMARA H' || lpad(c::text, 2, '0'), case when c % 10 = 0 then 'S' else 'C' end, 80, 1,
       100 + c
  from h_camara;

insert into novra_mat.endereco_almoxarifado
       (id_endereco_almoxarifado, descricao, busca, codigo_almoxarifado, id_camara, tipo_endereco,
        numero_posicoes, alocado, modo_armazenagem, permite_misturar_produtos, ativo, situacao)
select 100000 + (k.c - 1) * :enderecos + e, 'H' || lpad(k.c::text, 2, '0') || '-' || lpad(e::text, 3, '0'),
       'H' || lpad(k.c::text, 2, '0') || lpad(e::text, 3, '0'), k.almoxarifado, k.id_camara, 'C', 2000, 0, 'C',
       case when e % 25 = 0 then 0 else 1 end, 1, 'L'
  from h_camara k
 cross join generate_series(1, :enderecos) e;

insert into novra_mat.historico_bloqueio_endereco
       (id_historico_bloqueio_endereco, id_endereco_almoxarifado, id_motivo_bloqueio_endereco, tipo, data,
        usuario, observacao)
select 100000 + 2 * n + t.k, a.id_endereco_almoxarifado, 1 + n % 2, t.tipo,
       current_date - 30 - n % 200 + t.hora, 'OPERADOR', t.observacao
  from (select row_number() over (order by id_endereco_almoxarifado)::int as n, id_endereco_almoxarifado
          from novra_mat.endereco_almoxarifado
         where id_endereco_almoxarifado >= 100000 and id_endereco_almoxarifado % 20 = 0) a
 cross join (values (0, 'B', time '08:00', 'MANUTENÇÃO PROGRAMADA'),
                    (1, 'D', time '17:00', 'MANUTENÇÃO CONCLUÍDA')) t (k, tipo, hora, observacao);

insert into novra_pec.historico_abertura_camara (id_historico_abertura_camara, id_camara, data_abate, liberada)
select 100000 + (d.dia - 1) * :camaras + k.c, k.id_camara, d.data, 1
  from h_dia d
 cross join h_camara k;

------------------------------------------------------------------------------------------
-- Lots and what they hang on
------------------------------------------------------------------------------------------

-- Lot k (1..dias * lotes): day (k - 1) / lotes + 1, company (k - 1) % 3 + 1; imported when even.
create temporary table h_lote on commit drop as
select k, 100000 + k as id, d.dia, d.data, (k - 1) % 3 + 1 as empresa, (k - 1) % :lotes + 1 as sequencia,
       k % 2 = 0 as importado, d.dia <= (select max(dia) from h_dia) - 20 as faturado
  from generate_series(1, :dias * :lotes) k
  join h_dia d on d.dia = (k - 1) / :lotes + 1;

insert into novra_pec.ordem_compra_gado (id_ordem_compra_gado, codigo_empresa, id_entidade_proprietario,
                                         id_linha_producao, data)
select id, empresa, 101 + k % 2000, empresa, data - interval '7 days' from h_lote;

insert into novra_pec.recebimento_gado (id_recebimento_gado, id_ordem_compra_gado, id_entidade_proprietario, data)
select id, id, 101 + k % 2000, data - interval '1 day' from h_lote;

insert into novra_pec.item_recebimento_gado (id_item_recebimento_gado, id_recebimento_gado, quantidade)
select id, id, :animais from h_lote;

insert into novra_pec.lote_abate
       (id_lote_abate, id_ordem_compra_gado, numero_lote, sequencia, data, data_inicio, data_fim,
        data_encerramento, usuario_encerramento, data_liberacao_fat, pesagens_importadas,
        qtde_mortos_viagem, qtde_mortos_sequestro)
select id, id, empresa * 100000 + k, sequencia, data,
       data + time '06:00' + sequencia * interval '12 minutes',
       data + time '06:10' + sequencia * interval '12 minutes',
       data + time '16:00' + sequencia * interval '1 minute', 'OPERADOR',
       case when faturado then data + interval '3 days' end,
       case when importado then 1 else 0 end, case when k % 17 = 0 then 1 else 0 end, 0
  from h_lote;

insert into novra_pec.lote_abate_curral (id_lote_abate, id_item_recebimento_gado, quantidade, quantidade_morto)
select id, id, :animais, case when k % 17 = 0 then 1 else 0 end from h_lote;

insert into novra_pec.acerto (id_acerto, encerrado, cancelado, data)
select id, 1, 0, data + interval '10 days' from h_lote where faturado;
insert into novra_pec.acerto_lote (id_acerto, id_lote_abate)
select id, id from h_lote where faturado;

insert into novra_pec.preco_lote_abate (id_preco_lote_abate, id_lote_abate, id_especie_gado, valor_kg, data, usuario)
select 100000 + 2 * k + e - 1, id, e, 19 + e + (k % 7) / 10.0, data + time '16:30', 'OPERADOR'
  from h_lote
 cross join generate_series(1, 2) e;

------------------------------------------------------------------------------------------
-- Weighing rows, slaughter records, chamber items, import records, quarter stock
------------------------------------------------------------------------------------------

-- Animal j (1..lots * animais): lot (j - 1) / animais + 1, animal i of its lot. A generated
-- lot stores side A and side B in neighbouring addresses of one of its company's chambers.
create temporary table h_animal on commit drop as
select a.*, round(a.peso1 - (a.j % 5) * 0.3, 2) as peso2,
       case when a.j % 211 = 0 then 3 when a.j % 3 = 0 then 2 else 1 end as destino
  from (select j, 1000000 + j as id, l.id as lote, l.dia, l.data, l.empresa, l.importado,
               (j - 1) % :animais + 1 as i, 1 + j % 4 as especie,
               round(100 + (j * 37 % 900) / 10.0, 2) as peso1,
               k.id_camara, k.c as camara,
               100000 + (k.c - 1) * :enderecos + (j % :enderecos) + 1 as endereco_a,
               100000 + (k.c - 1) * :enderecos + ((j + 1) % :enderecos) + 1 as endereco_b
          from generate_series(1, :dias * :lotes * :animais) j
          join h_lote l on l.k = (j - 1) / :animais + 1
          join h_camara k on k.empresa = l.empresa
                         and k.ordem_empresa = ((j - 1) / :animais / 3) % k.camaras_empresa) a;

insert into novra_pec.carcaca_pesagem
       (id_carcaca_pesagem, id_lote_abate, carcaca1, carcaca2, peso1, peso2, id_especie_gado,
        id_classificacao_pesagem, id_qualidade_carcaca, id_qualidade_carcaca_b, id_tipificacao_gado,
        id_tipificacao_gado_b, id_tipificacao_carcaca, id_endereco_almoxarifado, id_endereco_almoxarifado_b,
        id_ocorrencia_abate, id_idade, origem, modificado, tara, nome_terminal, percentual_desconto_peso,
        liberado_entrada, data_baixa)
select id, lote, 2 * i - 1, 2 * i, peso1, peso2, especie,
       (empresa - 1) * 100 + especie * 10
           + case when peso1 + peso2 <= 200 then 2 when peso1 + peso2 <= 300 then 3 else 4 end,
       1 + j % 3, case when importado then 1 + j % 3 end, destino, case when importado then destino end,
       1 + j % 3, case when importado then 0 else endereco_a end, case when importado then 0 else endereco_b end,
       case when j % 97 = 0 then 1 end, 1 + j % 4, 'M', 0, case empresa when 1 then 2.5 when 3 then 1.5 else 0 end,
       'BALANCA0' || empresa, case when empresa = 1 then 2 else 0 end, 1,
       case when dia <= (select max(dia) from h_dia) - 5 then data + interval '2 days' end
  from h_animal;

insert into novra_pec.registro_abate
       (id_registro_abate, id_carcaca_pesagem, id_lote_abate, data_abate, sequencia_abate,
        id_endereco_almoxarifado, id_endereco_almoxarifado_b, id_qualidade, id_tipificacao, id_tipificacao_b,
        id_especie, data_pesagem_banda_a, data_pesagem_banda_b)
select id, id, lote, data, i, case when not importado then endereco_a end,
       case when not importado then endereco_b end, 1 + j % 3, destino, case when importado then destino end,
       especie, data + time '06:00' + i * interval '20 seconds', data + time '06:00' + i * interval '20 seconds'
  from h_animal;

insert into novra_pec.historico_abertura_camara_item
       (id_historico_abertura_camara_item, id_historico_abertura_camara, id_registro_abate)
select id, 100000 + (dia - 1) * :camaras + camara, id
  from h_animal
 where not importado;

insert into novra_pec.carcaca_pesagem_importacao
       (id_carcaca_pesagem_importacao, id_carcaca_pesagem, data_abate, sequencia_abate, id_especie, id_idade,
        selecionado)
select id, id, data, i, especie, 1 + j % 4, null
  from h_animal
 where importado;

insert into novra_pec.lote_abate_arquivo (id_lote_abate_arquivo, id_lote_abate, arquivo)
select 100000 + l.k, l.id,
       string_agg(format('%s;%s;%s;%s;%s;%s;%s;%s;%s;', a.i, l.sequencia, (array['M', 'F', 'N', 'T'])[a.especie],
                         lpad(a.destino::text, 2, '0'), (1 + a.j % 3) * 10, (array['A', 'B', 'C'])[1 + a.j % 3],
                         (array['0', '2', '4', '8'])[1 + a.j % 4], to_char(a.peso1, 'FM990.00'),
                         to_char(a.peso2, 'FM990.00')) || E'\r\n', '' order by a.i)
  from h_lote l
  join h_animal a on a.lote = l.id
 where l.importado
 group by l.k, l.id;

insert into novra_pcp.estoque_quarteio
       (id_estoque_quarteio, id_carcaca_pesagem, id_lote_abate, banda, quarto, peso, id_especie_gado,
        id_endereco_almoxarifado, data, usuario)
select 1000000 + 4 * a.j + q.n, a.id, a.lote, q.banda, q.quarto,
       case q.banda when 'A' then case q.quarto when 'D' then round(a.peso1 / 2, 3) else a.peso1 - round(a.peso1 / 2, 3) end
                    else case q.quarto when 'D' then round(a.peso2 / 2, 3) else a.peso2 - round(a.peso2 / 2, 3) end end,
       a.especie, case when a.importado then null when q.banda = 'A' then a.endereco_a else a.endereco_b end,
       a.data + time '16:00', 'OPERADOR'
  from h_animal a
 cross join (values (0, 'A', 'D'), (1, 'A', 'T'), (2, 'B', 'D'), (3, 'B', 'T')) q (n, banda, quarto)
 where a.destino = 2;

------------------------------------------------------------------------------------------
-- Audit rows of the closings
------------------------------------------------------------------------------------------

insert into novra.log_novra (id_log_novra, usuario, data, form, action, observacao, usuario_sessao, data_servidor)
select 1000000 + 3 * l.k + a.n, 'OPERADOR', l.data + time '16:00' + a.n * interval '5 minutes',
       'F_CarcacaPesagem', 'update',
       format('(%s) - Lote: %s - Usuário: OPERADOR - Data: %s', a.legenda, l.id,
              to_char(l.data + time '16:00' + a.n * interval '5 minutes', 'DD/MM/YYYY HH24:MI:SS')),
       'operador', l.data + time '16:00' + a.n * interval '5 minutes'
  from h_lote l
 cross join (values (0, '&Encerrar'), (1, 'Li&berar'), (2, '&Encerrar')) a (n, legenda)
 where a.n = 0 or l.k % 30 = 0;

-- The occupancy of the addresses, which its triggers keep, counted once for the whole year.
select novra_pec.recalcula_ocupacao_endereco();

------------------------------------------------------------------------------------------
-- Sequences past the keys
------------------------------------------------------------------------------------------

\ir ../database/sequencias.sql

commit;

vacuum analyze;
