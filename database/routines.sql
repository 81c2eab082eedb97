-- Server routines of the enterprise system called by the weighing module.
--
-- Oracle's owner.package.routine is owner.package_routine here. Routines with effects only
-- are procedures (CALL, alone or inside an anonymous block); routines that return a value
-- are functions (SELECT). How the module calls each one:
--
--   select novra.permissao_empresa(1)                                          -> 1 / 0
--   select novra.pkg_novra_get_empresa() empresa from dual                       -> company
--   call   novra.pkg_novra_set_empresa(2)
--   select coalesce(novra.pkg_novra_get_no_insert(), 0) no_insert,
--          coalesce(novra.pkg_novra_get_no_update(), 0) no_update,
--          coalesce(novra.pkg_novra_get_no_delete(), 0) no_delete from dual     -> 1 forbids
--   call   novra.set_nls_parameters()
--   call   novra.set_role_novra_user($1)     $1 = the password (raises on a wrong password)
--   select novra.pkg_erro_mensagem_erro('raw error text') mensagem from dual
--   select novra_pec.pkg_especie_gado_soma_especie_gado(id_ordem_compra_gado, null, id_lote_abate)
--   do $$ begin call novra_pec.pkg_lote_abate_encerrar_pesagem(10, 1); end $$
--   do $$ begin call novra_pec.pkg_lote_abate_liberar_pesagem(10, 1); end $$
--   do $$ begin call novra_pcp.pkg_quarteio_gera_quarteio_pesagem_carcaca(55, 0); end $$
--   do $$ begin call novra_pcp.pkg_quarteio_estorna_quart_pesagem_carcaca(55, 0); end $$
--   do $$ begin call novra_fis.pkg_inconsistencia_contabil_grava_inconsistencia(); end $$
--   do $$ begin call novra_fis.pkg_inconsistencia_contabil_zera_inconsistencia();
--               delete from novra_fis.inconsistencia_contabilizacao; end $$
--
-- None of them commits: the caller's block or transaction decides. Numeric arguments accept
-- any numeric value (the module binds every number as a floating-point value).
--
-- The database user. Routines that depend on the user (company permissions, default
-- company, insert/update/delete restrictions, who closed a lot) use novra.usuario_conectado():
-- current_user, except while a group role without login is in force (SET ROLE novra_user,
-- see novra.set_role_novra_user), where it is the account that logged in (session_user),
-- as Oracle's USER stays the login account after SET ROLE. User names are compared in
-- upper case. The routines that change a lot's state run as their owner (SECURITY DEFINER, a
-- fixed search_path): they take their caller from session_user, the login, and check its
-- company rights themselves (novra.confere_empresa), as the row-level security of
-- politicas.sql does for every other access.
--
-- Every statement here can run again (create or replace): upgrade files load this file to give
-- an installed database the routines of this version.

-- Read as UTF-8, with standard string literals, whatever the server's or database's defaults.
set client_encoding = 'UTF8';
set standard_conforming_strings = on;

------------------------------------------------------------------------------------------
-- Users, companies, permissions, session settings (package novra.pkg_novra)
------------------------------------------------------------------------------------------

create or replace function novra.usuario_conectado() returns varchar
    language sql stable
as $$
    select case
               when coalesce((select r.rolcanlogin from pg_catalog.pg_roles r
                               where r.rolname = current_user), true)
               then current_user::varchar
               else session_user::varchar
           end
$$;
comment on function novra.usuario_conectado() is
    'The database user of the session: current_user, or the login account while a group role (novra_user) is set';

create or replace function novra.permissao_empresa(p_codigo_empresa numeric) returns numeric
    language sql stable
as $$
    select case
               when exists (select 1
                              from novra.usuario_empresa ue
                             where ue.usuario = upper(novra.usuario_conectado())
                               and ue.codigo_empresa = p_codigo_empresa)
               then 1::numeric
               else 0::numeric
           end
$$;
comment on function novra.permissao_empresa(numeric) is
    '1 when the database user may work for the company (novra.usuario_empresa), else 0';

-- The companies the login of the session may work for: its rows of novra.usuario_empresa.
-- session_user is the login account, under SET ROLE novra_user and inside a routine that runs
-- as its owner alike. The row-level security of politicas.sql reads it (a plain SQL function:
-- the planner reads it once per statement, from the key of usuario_empresa), and so does the
-- company check below.
create or replace function novra.empresas_da_sessao() returns setof numeric
    language sql stable
as $$
    select ue.codigo_empresa from novra.usuario_empresa ue where ue.usuario = upper(session_user::text)
$$;
comment on function novra.empresas_da_sessao() is
    'The companies that novra.usuario_empresa grants to the login of the session (session_user)';

-- Whether the login of the session is a superuser: maintenance, which the company checks of
-- the routines do not refuse (row-level security does not bind a superuser either).
create or replace function novra.sessao_superusuario() returns boolean
    language sql stable
as $$
    select coalesce((select r.rolsuper from pg_catalog.pg_roles r where r.rolname = session_user), false)
$$;

-- Whether the guards of triggers.sql bind the role that writes: every role but a superuser.
-- The module's roles (novra_user and the operators' logins) are bound; the routines that move
-- a lot's state and its quarter stock run as their owner, a superuser (install.sql is run by
-- one), and so does a superuser's maintenance. Inside a SECURITY DEFINER routine current_user
-- is the routine's owner.
create or replace function novra.usuario_sob_guarda() returns boolean
    language sql stable
as $$
    select not coalesce((select r.rolsuper from pg_catalog.pg_roles r where r.rolname = current_user), false)
$$;

-- The one check of a company right. True when the login of the session may work for the
-- company (novra.empresas_da_sessao), when it is a superuser's, or when there is no company;
-- otherwise SQLSTATE 42501 with the sentence the operator reads. p_id_lote_abate names the lot
-- in it. The routines call it through lote_abate_confere_permissao, and the row-level
-- security of politicas.sql through it when a row is written.
create or replace function novra.confere_empresa(p_codigo_empresa numeric, p_id_lote_abate numeric)
    returns boolean
    language plpgsql stable
    set search_path = pg_catalog, pg_temp
as $$
begin
    if p_codigo_empresa is null
       or p_codigo_empresa in (select e from novra.empresas_da_sessao() e)
       or novra.sessao_superusuario() then
        return true;
    end if;
    if p_id_lote_abate is null then
        raise exception 'O usuário % não tem permissão na empresa %.', upper(session_user::text), p_codigo_empresa
            using errcode = '42501';
    end if;
    raise exception 'O usuário % não tem permissão na empresa % do lote de abate %.',
                    upper(session_user::text), p_codigo_empresa, p_id_lote_abate
        using errcode = '42501';
end
$$;
comment on function novra.confere_empresa(numeric, numeric) is
    'Raises SQLSTATE 42501 when the login may not work for the company; true otherwise';

-- Writes the audit row of an action that the database audits itself (the closing and the
-- reopening of a lot's weighing), in the caller's transaction, when auditing is on
-- (ativa_log_auditoria 0, as the module reads it). A row that cannot be written fails the
-- action with a sentence that begins with p_falha: the action is never done unaudited.
create or replace function novra.registra_auditoria(p_form text, p_action text, p_observacao text, p_falha text)
    returns void
    language plpgsql
    set search_path = pg_catalog, pg_temp
as $$
begin
    if (select c.ativa_log_auditoria from novra.config_novra c) is distinct from 0 then
        return;
    end if;
    begin
        insert into novra.log_novra (usuario, data, form, action, observacao)
        values (upper(session_user::text), localtimestamp(0), p_form, p_action, p_observacao);
    exception when others then
        raise exception '%: o registro de auditoria não pôde ser gravado (%).', p_falha, sqlerrm;
    end;
end
$$;
comment on function novra.registra_auditoria(text, text, text, text) is
    'Writes an audit row of the database''s own (auditing on); fails the action when it cannot';

-- The current company is kept per session in the setting novra.empresa. A session that
-- never set it gets the user's default company (novra.usuario_parametro), or null.
create or replace function novra.pkg_novra_get_empresa() returns numeric
    language plpgsql stable
as $$
declare
    v_empresa text := nullif(current_setting('novra.empresa', true), '');
begin
    if v_empresa is not null then
        return v_empresa::numeric;
    end if;
    return (select up.codigo_empresa_padrao
              from novra.usuario_parametro up
             where up.usuario = upper(novra.usuario_conectado()));
end
$$;
comment on function novra.pkg_novra_get_empresa() is
    'Current company of the session; the user''s default company when the session never set one';

create or replace procedure novra.pkg_novra_set_empresa(p_empresa numeric)
    language plpgsql
as $$
begin
    -- Not local: the company stays for the rest of the session (a rolled-back
    -- transaction undoes it, as any setting).
    perform set_config('novra.empresa', coalesce(trim_scale(p_empresa)::text, ''), false);
end
$$;
comment on procedure novra.pkg_novra_set_empresa(numeric) is
    'Sets the current company of the session; null clears it';

create or replace function novra.pkg_novra_get_no_insert() returns numeric
    language sql stable
as $$
    select coalesce((select up.no_insert from novra.usuario_parametro up
                      where up.usuario = upper(novra.usuario_conectado())), 0)
$$;

create or replace function novra.pkg_novra_get_no_update() returns numeric
    language sql stable
as $$
    select coalesce((select up.no_update from novra.usuario_parametro up
                      where up.usuario = upper(novra.usuario_conectado())), 0)
$$;

create or replace function novra.pkg_novra_get_no_delete() returns numeric
    language sql stable
as $$
    select coalesce((select up.no_delete from novra.usuario_parametro up
                      where up.usuario = upper(novra.usuario_conectado())), 0)
$$;
comment on function novra.pkg_novra_get_no_insert() is '1 forbids the user to insert (novra.usuario_parametro)';
comment on function novra.pkg_novra_get_no_update() is '1 forbids the user to change (novra.usuario_parametro)';
comment on function novra.pkg_novra_get_no_delete() is '1 forbids the user to delete (novra.usuario_parametro)';

create or replace procedure novra.set_nls_parameters()
    language plpgsql
as $$
begin
    -- Day/month/year: texts such as '16/12/2025' compare with date columns.
    perform set_config('DateStyle', 'ISO, DMY', false);
end
$$;
comment on procedure novra.set_nls_parameters() is 'Date settings of the session (DateStyle ISO, DMY)';

-- Checks a role password against novra.senha_papel, which nobody else may read. The hash is
-- salted Blowfish (pgcrypto's crypt). Each wrong password costs half a second and is counted
-- for the session; after five, the session is refused even the right one (a new connection
-- starts again). Counts of sessions that ended are swept away on the way.
create or replace function novra.senha_papel_confere(p_papel text, p_senha text) returns boolean
    language plpgsql volatile security definer
    set search_path = pg_catalog, pg_temp
as $$
declare
    v_inicio timestamptz := novra.sessao_inicio();
    v_hash   text;
    v_falhas integer;
begin
    select f.falhas into v_falhas
      from novra.senha_papel_falha f
     where f.sessao_pid = pg_backend_pid() and f.sessao_inicio = v_inicio;
    if coalesce(v_falhas, 0) >= 5 then
        raise exception 'Senha do papel % errada vezes demais nesta sessão; conecte-se de novo.', upper(p_papel)
            using errcode = '28P01';
    end if;

    select sp.senha_hash into v_hash from novra.senha_papel sp where sp.papel = upper(p_papel);
    if v_hash is not null and public.crypt(coalesce(p_senha, ''), v_hash) = v_hash then
        return true;
    end if;

    delete from novra.senha_papel_falha f
     where not exists (select 1
                         from pg_catalog.pg_stat_activity a
                        where a.pid = f.sessao_pid
                          and a.backend_start = f.sessao_inicio);
    insert into novra.senha_papel_falha as f (sessao_pid, sessao_inicio, falhas)
    values (pg_backend_pid(), v_inicio, 1)
    on conflict (sessao_pid, sessao_inicio) do update set falhas = f.falhas + 1;
    -- Time spent is not undone by a rollback.
    perform pg_sleep(0.5);
    return false;
end
$$;
comment on function novra.senha_papel_confere(text, text) is
    'Whether the password is the role''s (salted Blowfish); wrong ones are slowed down and counted per session';

-- Stands in for Oracle's "SET ROLE NOVRA_USER IDENTIFIED BY password", called outside a
-- transaction block, with the password as a parameter of the call (never in the statement
-- text, which a server may log):  CALL novra.set_role_novra_user($1)
-- A procedure, so that a wrong password stays counted (it commits before it raises). It
-- cannot be SECURITY DEFINER (PostgreSQL refuses SET ROLE there); the session user must be a
-- member of novra_user. PostgreSQL has no role enabled by a password: a member may also run
-- SET ROLE novra_user itself, and inherits its rights anyway (see README.md).
create or replace procedure novra.set_role_novra_user(p_senha text)
    language plpgsql
as $$
begin
    if not novra.senha_papel_confere('NOVRA_USER', p_senha) then
        commit;
        raise exception 'Senha do papel NOVRA_USER inválida.' using errcode = '28P01';
    end if;
    set role novra_user;
end
$$;
comment on procedure novra.set_role_novra_user(text) is
    'SET ROLE novra_user when the password matches the stored hash; call outside a transaction block';

------------------------------------------------------------------------------------------
-- User-facing error texts (package novra.pkg_erro)
------------------------------------------------------------------------------------------

-- Turns a raw error text (as the Qt driver reports it: the server's message with its
-- severity, detail lines and SQLSTATE, then the driver's own "QPSQL: ..." text; or an
-- Oracle "ORA-nnnnn: ..." text) into the sentence shown to the operator. The common
-- constraint violations become plain Portuguese sentences; any other message comes back
-- without prefixes, codes and detail lines. A text that is not a server message (the
-- module's own messages) comes back as it is, trimmed. Its patterns hold backslashes: the
-- function reads its literals as standard strings whatever the session's setting.
create or replace function novra.pkg_erro_mensagem_erro(p_mensagem text) returns text
    language plpgsql immutable
    set standard_conforming_strings = on
as $$
declare
    v_msg        text := p_mensagem;
    v_servidor   boolean := false;
    v_driver     text;
    v_codigo     text;
    v_ora        text;
    v_nome       text;
    v_exclusao   boolean;
begin
    if v_msg is null then
        return null;
    end if;

    -- The driver's own text ("QPSQL: Unable to create query") to the end of its line.
    if v_msg ~ 'QPSQL:' then
        v_servidor := true;
        v_driver := btrim(substring(v_msg from 'QPSQL:[ \t]*([^\r\n]*)'));
        v_msg := regexp_replace(v_msg, '[ \t]*QPSQL:[^\r\n]*', '', 'g');
    end if;

    -- Severity prefixes of the server, in English or Portuguese.
    if v_msg ~ '(^|\n)[ \t]*(ERROR|ERRO|FATAL|PANIC|PÂNICO):' then
        v_servidor := true;
        v_msg := regexp_replace(v_msg, '(^|\n)[ \t]*(ERROR|ERRO|FATAL|PANIC|PÂNICO):[ \t]*', '\1', 'g');
    end if;

    -- Oracle codes: the stack lines go, the first other code is kept.
    if v_msg ~ 'ORA-[0-9]{5}' then
        v_servidor := true;
        v_msg := regexp_replace(v_msg, '(\r?\n)?[ \t]*ORA-06512:[^\r\n]*', '', 'g');
        v_ora := substring(v_msg from 'ORA-([0-9]{5})');
        v_msg := regexp_replace(v_msg, 'ORA-[0-9]{5}:[ \t]*', '', 'g');
    end if;

    -- The SQLSTATE that the driver appends, as "(23505)" standing on its own.
    if v_servidor then
        v_codigo := substring(v_msg from '(?:^|\s)\(([0-9A-Z]{5})\)(?:\s|$)');
        v_msg := regexp_replace(v_msg, '(^|\s)\([0-9A-Z]{5}\)(?=\s|$)', '\1', 'g');
        -- Detail, hint and context lines, and everything after the first of them.
        v_msg := regexp_replace(v_msg,
            '\r?\n[ \t]*(DETAIL|DETALHE|HINT|DICA|CONTEXT|CONTEXTO|QUERY|CONSULTA|LINE [0-9]+|LINHA [0-9]+|STATEMENT|COMANDO|SQL statement|comando SQL|PL/pgSQL function|função PL/pgSQL)[: ].*$',
            '');
    end if;

    v_codigo := coalesce(v_codigo,
        case v_ora
            when '00001' then '23505'
            when '02291' then '23503'
            when '02292' then '23503'
            when '01400' then '23502'
            when '01407' then '23502'
            when '02290' then '23514'
        end);

    -- Without a code, the server's own wording still identifies the violation.
    if v_codigo is null then
        v_codigo := case
            when v_msg ~* 'violates unique constraint|restrição de unicidade' then '23505'
            when v_msg ~* 'violates foreign key constraint|chave estrangeira' then '23503'
            when v_msg ~* 'violates not-null constraint|restrição de não-nulo|cannot insert null' then '23502'
            when v_msg ~* 'violates check constraint|restrição de verificação' then '23514'
        end;
    end if;

    if v_codigo = '23505' then
        return 'Registro duplicado: já existe um registro cadastrado com estes dados.';
    elsif v_codigo = '23503' then
        v_exclusao := v_ora = '02292'
                      or v_msg ~* 'update or delete on table|atualização ou exclusão em tabela|child record found';
        if v_exclusao then
            return 'Registro não pode ser excluído ou alterado: ele está sendo utilizado em outro cadastro.';
        end if;
        return 'Registro não pode ser gravado: ele faz referência a um cadastro que não existe.';
    elsif v_codigo = '23502' then
        v_nome := coalesce(substring(v_msg from '(?:column|coluna) "([^"]+)"'),
                           substring(v_msg from '\."([^".]+)"\)'));
        if v_nome is not null then
            return 'O campo ' || upper(v_nome) || ' é de preenchimento obrigatório.';
        end if;
        return 'Existe um campo de preenchimento obrigatório sem valor.';
    elsif v_codigo = '23514' then
        v_nome := coalesce(substring(v_msg from '(?:constraint|verificação) "([^"]+)"'),
                           substring(v_msg from 'check constraint \(([^)]+)\)'));
        if v_nome is not null then
            return 'O valor informado não é permitido (regra ' || upper(v_nome) || ').';
        end if;
        return 'O valor informado não é permitido.';
    end if;

    v_msg := btrim(v_msg, E' \t\r\n');
    if v_msg = '' and v_driver is not null then
        return v_driver;
    end if;
    return v_msg;
end
$$;
comment on function novra.pkg_erro_mensagem_erro(text) is
    'User-facing text of a raw error message';

------------------------------------------------------------------------------------------
-- Head count of a lot (package novra_pec.pkg_especie_gado)
------------------------------------------------------------------------------------------

-- Head received into the lot: the live head of the lot's pens over the receipt items of
-- the purchase order. The second argument (a species filter in the enterprise system) is
-- accepted and not used: receipt items carry no species here.
create or replace function novra_pec.pkg_especie_gado_soma_especie_gado(
    p_id_ordem_compra numeric, p_x numeric, p_id_lote_abate numeric) returns numeric
    language sql stable
as $$
    select coalesce(sum(lac.quantidade), 0)
      from novra_pec.lote_abate_curral lac
      join novra_pec.item_recebimento_gado i on i.id_item_recebimento_gado = lac.id_item_recebimento_gado
      join novra_pec.recebimento_gado r on r.id_recebimento_gado = i.id_recebimento_gado
     where lac.id_lote_abate = p_id_lote_abate
       and r.id_ordem_compra_gado = p_id_ordem_compra
$$;

------------------------------------------------------------------------------------------
-- Closing and reopening a lot's weighing (package novra_pec.pkg_lote_abate)
------------------------------------------------------------------------------------------

-- Every routine that changes a lot first checks that the login may work for the lot's company
-- (novra.confere_empresa), whatever the client checked before calling it. It runs as its owner,
-- which row-level security does not bind, and finds the lot's company whoever calls it. A lot
-- that does not exist passes: the routine reports it in its own words. True otherwise, so that
-- the row-level security of politicas.sql uses it as the check of a row written.
create or replace function novra_pec.lote_abate_confere_permissao(p_id_lote_abate numeric) returns boolean
    language plpgsql stable security definer
    set search_path = pg_catalog, pg_temp
as $$
begin
    return novra.confere_empresa((select o.codigo_empresa
                                    from novra_pec.lote_abate l
                                    join novra_pec.ordem_compra_gado o
                                      on o.id_ordem_compra_gado = l.id_ordem_compra_gado
                                   where l.id_lote_abate = p_id_lote_abate), p_id_lote_abate);
end
$$;
comment on function novra_pec.lote_abate_confere_permissao(numeric) is
    'Raises SQLSTATE 42501 when the login may not work for the company of the lot; true otherwise';

-- The same check for a lot written with a purchase order (the lot's company is its order's).
create or replace function novra_pec.ordem_compra_confere_permissao(p_id_ordem_compra_gado numeric,
                                                                    p_id_lote_abate numeric) returns boolean
    language plpgsql stable security definer
    set search_path = pg_catalog, pg_temp
as $$
begin
    return novra.confere_empresa((select o.codigo_empresa
                                    from novra_pec.ordem_compra_gado o
                                   where o.id_ordem_compra_gado = p_id_ordem_compra_gado), p_id_lote_abate);
end
$$;
comment on function novra_pec.ordem_compra_confere_permissao(numeric, numeric) is
    'Raises SQLSTATE 42501 when the login may not work for the company of the purchase order';

-- Raises SQLSTATE 55000 when the lot is not closed (p_encerrado true) or not open (false),
-- with `p_oque` (what cannot be done) in the sentence; holds a share lock of the lot's row
-- until the transaction ends. A lot that does not exist passes. A closed lot is refused by
-- the closed-lot refusal of every guard (novra_pec.lote_abate_recusa_encerrado).
create or replace function novra_pec.lote_abate_confere_estado(p_id_lote_abate numeric, p_encerrado boolean, p_oque text)
    returns void
    language plpgsql
    set search_path = pg_catalog, pg_temp
as $$
declare
    v_encerramento timestamp;
begin
    select l.data_encerramento into v_encerramento
      from novra_pec.lote_abate l
     where l.id_lote_abate = p_id_lote_abate
       for share;
    if not found then
        return;
    end if;
    if p_encerrado and v_encerramento is null then
        raise exception 'O Lote % não está encerrado: %.', p_id_lote_abate, p_oque using errcode = '55000';
    elsif not p_encerrado then
        perform novra_pec.lote_abate_recusa_encerrado(p_id_lote_abate, p_oque);
    end if;
end
$$;
comment on function novra_pec.lote_abate_confere_estado(numeric, boolean, text) is
    'Raises SQLSTATE 55000 when the lot is not in the state asked for; holds a share lock of its row';

-- The closing and the reopening are the only way the module's roles move a lot's closing
-- (data_encerramento, usuario_encerramento): the guard of triggers.sql refuses them a direct
-- update. Each runs as its owner, takes its caller (who closed the lot) from session_user,
-- checks the caller's company rights, and writes its audit row in the same transaction
-- (novra.registra_auditoria): a closing or reopening whose audit row cannot be written is not
-- done. The company argument is kept for the call's shape; the lot alone decides (the weighing
-- window may close a lot of another company than the one it has selected).
create or replace procedure novra_pec.pkg_lote_abate_encerrar_pesagem(p_id_lote_abate numeric, p_codigo_empresa numeric)
    language plpgsql security definer
    set search_path = pg_catalog, pg_temp
as $$
begin
    perform novra_pec.lote_abate_confere_permissao(p_id_lote_abate);
    -- A lot already closed (by another workstation) is not closed again: who closed it and
    -- when stay as they are. SQLSTATE 55000 tells the window to show the lot anew.
    perform 1
      from novra_pec.lote_abate l
     where l.id_lote_abate = p_id_lote_abate
       for update;
    if not found then
        raise exception 'Lote de abate % não encontrado.', p_id_lote_abate;
    end if;
    perform novra_pec.lote_abate_recusa_encerrado(p_id_lote_abate, 'não pode ser encerrado de novo');

    update novra_pec.lote_abate
       set data_encerramento = localtimestamp(0),
           usuario_encerramento = upper(session_user::text)
     where id_lote_abate = p_id_lote_abate;
    perform novra.registra_auditoria('PKG_LOTE_ABATE', 'Encerrar',
                                     format('Lote %s encerrado', trim_scale(p_id_lote_abate)),
                                     format('O Lote %s não foi encerrado', trim_scale(p_id_lote_abate)));
end
$$;
comment on procedure novra_pec.pkg_lote_abate_encerrar_pesagem(numeric, numeric) is
    'Closes the weighing of the lot: sets data_encerramento and usuario_encerramento, audited';

create or replace procedure novra_pec.pkg_lote_abate_liberar_pesagem(p_id_lote_abate numeric, p_codigo_empresa numeric)
    language plpgsql security definer
    set search_path = pg_catalog, pg_temp
as $$
declare
    v_lote record;
begin
    perform novra_pec.lote_abate_confere_permissao(p_id_lote_abate);
    -- A lot already open (reopened by another workstation) is left alone.
    -- SQLSTATE 55000 tells the window to show the lot anew.
    select l.data_encerramento, l.data_liberacao_fat into v_lote
      from novra_pec.lote_abate l
     where l.id_lote_abate = p_id_lote_abate
       for update;
    if not found then
        raise exception 'Lote de abate % não encontrado.', p_id_lote_abate;
    end if;
    if v_lote.data_encerramento is null then
        raise exception 'O Lote % já está liberado (não está encerrado).', p_id_lote_abate
              using errcode = '55000';
    end if;
    if v_lote.data_liberacao_fat is not null then
        raise exception 'Lote de abate % já foi liberado para o Faturamento e não pode ser reaberto.', p_id_lote_abate;
    end if;

    delete from novra_pec.preco_lote_abate where id_lote_abate = p_id_lote_abate;

    update novra_pec.lote_abate
       set data_encerramento = null,
           usuario_encerramento = null
     where id_lote_abate = p_id_lote_abate;
    perform novra.registra_auditoria('PKG_LOTE_ABATE', 'Liberar',
                                     format('Lote %s liberado', trim_scale(p_id_lote_abate)),
                                     format('O Lote %s não foi liberado', trim_scale(p_id_lote_abate)));
end
$$;
comment on procedure novra_pec.pkg_lote_abate_liberar_pesagem(numeric, numeric) is
    'Reopens the weighing of the lot and removes its prices, audited; refused once the lot is released to invoicing';

------------------------------------------------------------------------------------------
-- Virtual quartering (package novra_pcp.pkg_quarteio)
------------------------------------------------------------------------------------------

-- Four quarters per weighing row: forequarter ('D') and hindquarter ('T') of side A
-- (half of peso1 each) and of side B (half of peso2 each), stored at the side's address.
-- Generating again refreshes the four rows instead of adding more. The second argument
-- is accepted and not used. Both routines run as their owner: a closed lot's quarter stock
-- changes through them only (triggers.sql), and they check the caller's company rights.
create or replace procedure novra_pcp.pkg_quarteio_gera_quarteio_pesagem_carcaca(
    p_id_carcaca_pesagem numeric, p_x numeric default 0)
    language plpgsql security definer
    set search_path = pg_catalog, pg_temp
as $$
declare
    c novra_pec.carcaca_pesagem%rowtype;
    v_dianteiro_a numeric;
    v_dianteiro_b numeric;
begin
    select * into c from novra_pec.carcaca_pesagem where id_carcaca_pesagem = p_id_carcaca_pesagem;
    if not found then
        raise exception 'Pesagem de carcaça % não encontrada.', p_id_carcaca_pesagem;
    end if;
    perform novra_pec.lote_abate_confere_permissao(c.id_lote_abate);
    -- Only a closed lot has quarter stock. The lot's row is held until the call commits, so a
    -- reopening by another workstation waits for it, and a call that waited for a reopening
    -- is refused (the closing that comes next walks the row again).
    perform novra_pec.lote_abate_confere_estado(c.id_lote_abate, true,
        format('o quarteio virtual da pesagem %s não pode ser gerado', p_id_carcaca_pesagem));

    v_dianteiro_a := round(coalesce(c.peso1, 0) / 2, 3);
    v_dianteiro_b := round(coalesce(c.peso2, 0) / 2, 3);

    insert into novra_pcp.estoque_quarteio
           (id_carcaca_pesagem, id_lote_abate, banda, quarto, peso,
            id_especie_gado, id_endereco_almoxarifado, data, usuario)
    select c.id_carcaca_pesagem, c.id_lote_abate, q.banda, q.quarto, q.peso,
           c.id_especie_gado, q.endereco, localtimestamp(0), upper(session_user::text)
      from (values ('A', 'D', v_dianteiro_a,                         nullif(c.id_endereco_almoxarifado, 0)),
                   ('A', 'T', coalesce(c.peso1, 0) - v_dianteiro_a,  nullif(c.id_endereco_almoxarifado, 0)),
                   ('B', 'D', v_dianteiro_b,                         nullif(coalesce(c.id_endereco_almoxarifado_b, c.id_endereco_almoxarifado), 0)),
                   ('B', 'T', coalesce(c.peso2, 0) - v_dianteiro_b,  nullif(coalesce(c.id_endereco_almoxarifado_b, c.id_endereco_almoxarifado), 0)))
           as q (banda, quarto, peso, endereco)
    on conflict (id_carcaca_pesagem, banda, quarto) do update
       set peso = excluded.peso,
           id_lote_abate = excluded.id_lote_abate,
           id_especie_gado = excluded.id_especie_gado,
           id_endereco_almoxarifado = excluded.id_endereco_almoxarifado,
           data = excluded.data,
           usuario = excluded.usuario;
end
$$;
comment on procedure novra_pcp.pkg_quarteio_gera_quarteio_pesagem_carcaca(numeric, numeric) is
    'Creates (or refreshes) the four quarter-stock rows of one weighing row';

create or replace procedure novra_pcp.pkg_quarteio_estorna_quart_pesagem_carcaca(
    p_id_carcaca_pesagem numeric, p_x numeric default 0)
    language plpgsql security definer
    set search_path = pg_catalog, pg_temp
as $$
declare
    v_lote numeric;
begin
    select c.id_lote_abate into v_lote from novra_pec.carcaca_pesagem c where c.id_carcaca_pesagem = p_id_carcaca_pesagem;
    perform novra_pec.lote_abate_confere_permissao(v_lote);
    -- Reversed only while the lot is open, under its row as for the creation.
    if v_lote is not null then
        perform novra_pec.lote_abate_confere_estado(v_lote, false,
            format('o quarteio virtual da pesagem %s não pode ser estornado', p_id_carcaca_pesagem));
    end if;
    delete from novra_pcp.estoque_quarteio where id_carcaca_pesagem = p_id_carcaca_pesagem;
end
$$;
comment on procedure novra_pcp.pkg_quarteio_estorna_quart_pesagem_carcaca(numeric, numeric) is
    'Removes the quarter-stock rows of one weighing row (none is not an error)';

------------------------------------------------------------------------------------------
-- Accounting inconsistencies (package novra_fis.pkg_inconsistencia_contabil)
------------------------------------------------------------------------------------------

create or replace procedure novra_fis.pkg_inconsistencia_contabil_grava_inconsistencia()
    language plpgsql
as $$
begin
    insert into novra_fis.inconsistencia_contabilizacao
           (codigo_empresa, data, chave, especie, documento, descricao_erro)
    select p.codigo_empresa, p.data, p.chave, p.especie, p.documento, p.descricao_erro
      from novra_fis.inconsistencia_pendente p
     order by p.id_inconsistencia_pendente;
end
$$;
comment on procedure novra_fis.pkg_inconsistencia_contabil_grava_inconsistencia() is
    'Copies the pending accounting inconsistencies into novra_fis.inconsistencia_contabilizacao';

create or replace procedure novra_fis.pkg_inconsistencia_contabil_zera_inconsistencia()
    language plpgsql
as $$
begin
    delete from novra_fis.inconsistencia_pendente;
end
$$;
comment on procedure novra_fis.pkg_inconsistencia_contabil_zera_inconsistencia() is
    'Clears the pending accounting inconsistencies';
