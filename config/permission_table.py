"""Resolves config/permissions.json into the permission table and writes it as C++.

The catalogue holds, per facility, one allow and one deny permission for each of its commands
and a default set; the window shell's default set is the default sets of its own facilities.
The grants name permissions and default sets; resolving them gives one grant entry per command
per granted permission, so a command granted through two sets holds two identical entries.
"""

import json

SEPARATOR = "/"


class TableError(Exception):
    pass


def _cxx_string(text):
    escaped = json.dumps(text, ensure_ascii=True)[1:-1]
    return '"' + escaped.replace("?", "\\?") + '"'


class Catalogue:
    def __init__(self, data):
        # identifier -> ("allow"|"deny", [commands]) or ("set", [identifiers])
        self.entries = {}
        # ordered list of (owner, [(identifier, description, allow, deny)], default identifiers)
        self.sets = []

        application = data["application"]
        definitions = []
        for permission in application["permissions"]:
            allow = permission.get("allow", [])
            deny = permission.get("deny", [])
            definitions.append((permission["identifier"], permission["description"], allow, deny))
            self._add(permission["identifier"], ("allow", allow) if allow else ("deny", deny))
        self.sets.append((application["owner"], definitions, []))

        shell = data["window_shell"]
        shell_default = [f"{facility}.default" for facility in shell["default"]]
        self.sets.append((shell["owner"], [], shell_default))
        self._add(f"{shell['owner']}.default", ("set", shell_default))

        for facility, listing in data["facilities"].items():
            commands = listing["commands"]
            if len(set(commands)) != len(commands):
                raise TableError(f"{facility}: a command is listed twice")
            default = commands if listing["default"] == "all" else listing["default"]
            unknown = [c for c in default if c not in commands]
            if unknown:
                raise TableError(f"{facility}: default set names unknown {unknown}")
            definitions = []
            for command in commands:
                name = facility + SEPARATOR + command
                allow_id = f"{facility}.allow.{command}"
                deny_id = f"{facility}.deny.{command}"
                definitions.append((allow_id, f"Allows {name}.", [name], []))
                definitions.append((deny_id, f"Denies {name}.", [], [name]))
                self._add(allow_id, ("allow", [name]))
                self._add(deny_id, ("deny", [name]))
            default_ids = [f"{facility}.allow.{command}" for command in default]
            self.sets.append((facility, definitions, default_ids))
            self._add(f"{facility}.default", ("set", default_ids))

        for owner in shell["default"]:
            if owner not in data["facilities"]:
                raise TableError(f"window shell default names unknown facility {owner}")

    def _add(self, identifier, value):
        if identifier in self.entries:
            raise TableError(f"permission {identifier} is defined twice")
        self.entries[identifier] = value

    def definition_count(self):
        return sum(len(definitions) for _, definitions, _ in self.sets)

    def resolve(self, identifier):
        """(allowed commands, denied commands) of a permission or set, in order."""
        if identifier not in self.entries:
            raise TableError(f"unknown permission {identifier}")
        kind, values = self.entries[identifier]
        if kind == "allow":
            return list(values), []
        if kind == "deny":
            return [], list(values)
        allowed, denied = [], []
        for member in values:
            a, d = self.resolve(member)
            allowed += a
            denied += d
        return allowed, denied


def _substitute(value, base):
    if isinstance(value, str):
        return value.replace("{base}", base)
    if isinstance(value, list):
        return [_substitute(v, base) for v in value]
    if isinstance(value, dict):
        return {k: _substitute(v, base) for k, v in value.items()}
    return value


def resolve_table(data, base, grant_service_origin):
    """Returns (catalogue, allowed, denied, scopes): allowed/denied map a command to a list of
    entries (windows, context, url pattern, scope)."""
    catalogue = Catalogue(data)
    scopes = {}
    for number, scope in data["scopes"].items():
        scopes[int(number)] = (
            [json.dumps(_substitute(v, base), separators=(",", ":")) for v in scope["allow"]],
            [json.dumps(_substitute(v, base), separators=(",", ":")) for v in scope["deny"]])

    allowed, denied = {}, {}

    def grant(block, context, url_pattern):
        for reference in block["permissions"]:
            identifier = reference if isinstance(reference, str) else reference["permission"]
            scope = None if isinstance(reference, str) else reference.get("scope")
            if scope is not None and scope not in scopes:
                raise TableError(f"{identifier} references unknown scope {scope}")
            allow, deny = catalogue.resolve(identifier)
            entry = (tuple(block["windows"]), context, url_pattern, scope)
            for command in allow:
                allowed.setdefault(command, []).append(entry)
            for command in deny:
                denied.setdefault(command, []).append(entry)

    grant(data["grants"], "Local", "")
    if grant_service_origin:
        block = data["service_origin_grants"]
        grant(block, "Remote", _substitute(block["url"], base))
    return catalogue, allowed, denied, scopes


def cxx_definition(data, base, grant_service_origin):
    """C++ source of config::permission_table()."""
    catalogue, allowed, denied, scopes = resolve_table(data, base, grant_service_origin)

    def strings(values):
        return "{" + ", ".join(_cxx_string(v) for v in values) + "}"

    def entry_lines(target, table):
        lines = []
        for command, entries in table.items():
            for windows, context, url_pattern, scope in entries:
                scope_text = f"{scope}" if scope is not None else "std::nullopt"
                lines.append(f"    add_entry({target}, {_cxx_string(command)}, {strings(windows)}, "
                             f"shell::ExecutionContext::{context}, {_cxx_string(url_pattern)}, "
                             f"{scope_text});")
        return lines

    # The calls pass constant views and the helpers make the strings: written out at each call,
    # the strings' construction takes the compiler half a minute for this one file.
    lines = [
        "namespace {",
        "",
        "using Texts = std::initializer_list<std::string_view>;",
        "",
        "std::vector<std::string> texts(Texts values) {",
        "    return std::vector<std::string>(values.begin(), values.end());",
        "}",
        "",
        "void add_entry(std::map<std::string, std::vector<shell::GrantEntry>, std::less<>>& commands,",
        "               std::string_view command, Texts windows, shell::ExecutionContext context,",
        "               std::string_view url_pattern, std::optional<int> scope) {",
        "    shell::GrantEntry grant;",
        "    grant.window_patterns = texts(windows);",
        "    grant.context = context;",
        "    grant.url_pattern = std::string(url_pattern);",
        "    grant.scope = scope;",
        "    commands[std::string(command)].push_back(std::move(grant));",
        "}",
        "",
        "void add_definition(shell::PermissionSet& set, std::string_view identifier,",
        "                    std::string_view description, Texts allow, Texts deny) {",
        "    set.permissions.push_back(shell::PermissionDefinition{",
        "        std::string(identifier), std::string(description), texts(allow), texts(deny)});",
        "}",
        "",
        "}  // namespace",
        "",
        "shell::PermissionTable permission_table() {",
        "    shell::PermissionTable table;",
        "    table.app_commands_checked = true;",
        "    auto& allowed = table.allowed_commands;",
        "    auto& denied = table.denied_commands;",
        "    (void)denied;",
    ]
    lines += entry_lines("allowed", allowed)
    lines += entry_lines("denied", denied)
    for number, (allow, deny) in scopes.items():
        lines.append(f"    table.scopes[{number}] = shell::Scope{{{strings(allow)}, {strings(deny)}}};")
    for owner, definitions, default in catalogue.sets:
        lines.append("    {")
        lines.append("        shell::PermissionSet set;")
        lines.append(f"        set.owner = {_cxx_string(owner)};")
        for identifier, description, allow, deny in definitions:
            lines.append(f"        add_definition(set, {_cxx_string(identifier)}, "
                         f"{_cxx_string(description)}, {strings(allow)}, {strings(deny)});")
        lines.append(f"        set.default_set = {strings(default)};")
        lines.append("        table.catalogue.push_back(std::move(set));")
        lines.append("    }")
    lines += ["    return table;", "}"]
    return lines
