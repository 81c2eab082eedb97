-- Creating a company's scale-file import layout.
--
-- The weighing module edits a company's layout (novra_pec.importacao_carcaca) and its field
-- rows (novra_pec.importacao_carcaca_campos) but never creates or deletes them. An
-- administrator creates them once per company with
--
--     select novra_pec.pkg_importacao_carcaca_criar_layout(3);     -> the new layout's key
--
-- which writes one layout row (delimited format 'C', no head-count check, no defaults, no
-- supplier, no reclassification) and its eleven field rows, one per field the import knows,
-- none of them read yet (IMPORTAR 0), numbered 1 to 11 for a delimited file and without fixed
-- positions. The operator then completes the layout in "Configurar Importação". A company
-- that already has a layout is refused, as is an unknown company.

-- Read as UTF-8, with standard string literals, whatever the server's or database's defaults.
set client_encoding = 'UTF8';
set standard_conforming_strings = on;

create function novra_pec.pkg_importacao_carcaca_criar_layout(p_codigo_empresa numeric) returns numeric
    language plpgsql
as $$
declare
    v_id numeric;
begin
    if not exists (select 1 from novra_fis.empresa e where e.codigo_empresa = p_codigo_empresa) then
        raise exception 'Empresa % não cadastrada.', p_codigo_empresa;
    end if;
    -- One layout per company: a second creation waits for the first and then sees its row.
    perform pg_advisory_xact_lock(hashtext('novra_pec.importacao_carcaca'), p_codigo_empresa::integer);
    select i.id_importacao_carcaca into v_id
      from novra_pec.importacao_carcaca i
     where i.codigo_empresa = p_codigo_empresa
     order by i.id_importacao_carcaca
     limit 1;
    if found then
        raise exception 'A empresa % já possui o layout de importação %.', p_codigo_empresa, v_id;
    end if;

    insert into novra_pec.importacao_carcaca (codigo_empresa, formato_arquivo, validar_quantidade_cabecas)
    values (p_codigo_empresa, 'C', 0)
    returning id_importacao_carcaca into v_id;

    insert into novra_pec.importacao_carcaca_campos
           (id_importacao_carcaca, importar, nome_campo, posicao_csv, posicao_inicial, posicao_final)
    select v_id, 0, c.nome_campo, c.posicao, 0, 0
      from (values (1, 'Sequência Abate'), (2, 'Lote Abate'), (3, 'Data Abate'), (4, 'Gênero'),
                   (5, 'Destino'), (6, 'Tipificação'), (7, 'Qualidade'), (8, 'Idade'),
                   (9, 'Peso 1'), (10, 'Peso 2'), (11, 'Animal Selecionado')) c (posicao, nome_campo)
     order by c.posicao;

    return v_id;
end
$$;
comment on function novra_pec.pkg_importacao_carcaca_criar_layout(numeric) is
    'Creates the scale-file import layout of a company with its eleven field rows; returns its key';
