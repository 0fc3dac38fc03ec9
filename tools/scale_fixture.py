#!/usr/bin/env python3
"""Writes reinstall fixtures of product scale for the TDS stand-in.

    tools/scale_fixture.py FOLDER [--tables N] [--objects M] [--versions V] [--scale F] [--seed S]

FOLDER gets the files of tests/support/fixtures (server.json, zivuz_instalc.json,
zivuz_alfa.json, zivuz_beta.json), read by the same fixture reader, and rules.json with the
answers of the catalog reads that compare the product database with its description (the
stand-in keeps no catalog): `tds-standin --fixtures FOLDER --rules FOLDER/rules.json`.

The install database describes N tables of 5-40 columns with a primary key, indexes,
foreign keys and defaults, M programmable objects in its deploy script (procedures, views,
triggers), V version scripts and sample tables. The product database zIvuz_Alfa is one
release behind: it lacks new tables and columns, holds tables and columns the release
dropped, columns of changed types, tables that need a rebuild, constraints to drop and to
create, and the objects of the previous release. --scale multiplies N, M, V and the sample
tables. The same seed writes the same files.
"""
import argparse
import json
import random
from pathlib import Path

INSTALL = "ZIVUZ_INSTALC"
PRODUCT = "zIvuz_Alfa"
OLD_VERSION = 100
TYPES = [  # name, length, precision, scale
    ("int", 4, 10, 0), ("bigint", 8, 19, 0), ("bit", 1, 1, 0), ("datetime", 8, 23, 3),
    ("numeric", 9, 18, 4), ("nvarchar", 100, 50, None), ("nvarchar", 400, 200, None),
    ("varchar", 20, 20, None), ("nvarchar", -1, -1, None), ("float", 8, 53, None),
]
SLOUPCE_COLUMNS = ["TABLENAME", "TABLE_ID", "COL_NAME", "COL_ID", "COL_TYPENAME", "COL_LEN", "COL_PREC",
                   "COL_SCALE", "COL_NULL", "COL_IDENTITY", "DEFAULTTEXT", "colstat", "iscomputed", "VYPOCET"]
SCRIPT_COLUMNS = ["verze", "poradi", {"name": "SQLText", "type": "nvarchar(max)"}, "SQLDATABAZEVERZE", "ZMENAVERZE"]
LONG = "nvarchar(max)"  # texts past 4,000 characters
GO = "\r\nGO\r\n"
DAY_OLD = "2025-09-01 08:00:00.000"


def table(columns, rows):
    return {"columns": columns, "rows": rows}


class Schema:
    """The description of the new release and the differences of the product database."""

    def __init__(self, rng, tables):
        self.rng = rng
        self.tables = [f"T{i:05d}" for i in range(1, tables + 1)]
        self.columns = {}      # table -> [row of REI_SLOUPCE]
        self.constraints = []  # [NAZEV, TABULKANAZEV, TYP, PORADI, SQLPRIKAZ]
        self.indexes = []      # product's index columns: [NAZEV, TABULKANAZEV, PORADI, SLOUPEC]
        for number, name in enumerate(self.tables, 1):
            self._describe(number, name)
        self.number = {name: number for number, name in enumerate(self.tables, 1)}
        picked = rng.sample(self.tables, len(self.tables))
        new_count = max(1, len(self.tables) // 50)
        self.new_tables, rest = picked[:new_count], picked[new_count:]
        self.dropped_tables = [f"OLD{i:05d}" for i in range(1, max(1, len(self.tables) // 100) + 1)]
        self.big_id_tables = rest[:max(1, len(self.tables) // 400)]
        self.null_tables = rest[len(self.big_id_tables):len(self.big_id_tables) + max(1, len(self.tables) // 100)]
        others = rest[len(self.big_id_tables) + len(self.null_tables):]
        self.changed = self._pick_columns(others, len(self.tables) // 20, lambda c: not c[13] and c[3] > 1)
        self.added = self._pick_columns(others[::-1], len(self.tables) // 10, lambda c: c[3] > 1 and c[8] == 1)
        self.removed = [[t, self.number[t], f"OLDCOL{i}", 90 + i]
                        for i, t in enumerate(others[:max(1, len(self.tables) // 50)])]
        self._product_indexes()

    def _describe(self, number, name):
        rng = self.rng
        rows = [[name, number, "ID", 1, "int", 4, 10, 0, 0, 1, None, 0, 0, None]]
        for col in range(2, rng.randint(5, 40) + 1):
            type_name, length, precision, scale = rng.choice(TYPES)
            nullable = 1 if rng.random() < 0.6 else 0
            default = None if nullable else ("((0))" if type_name not in ("datetime",) and "char" not in type_name
                                             else ("(getdate())" if type_name == "datetime" else "('')"))
            rows.append([name, number, f"C{col:02d}", col, type_name, length, precision, scale, nullable, 0,
                         default, 0, 0, None])
        if rng.random() < 0.05:
            col = len(rows) + 1
            rows.append([name, number, f"V{col:02d}", col, "int", 4, 10, 0, 1, 0, None, 0, 1, "([ID]*(2))"])
        self.columns[name] = rows
        self.constraints.append([f"PK_{name}", name, "PK", 1,
                                 f"ALTER TABLE [{name}] ADD CONSTRAINT [PK_{name}] PRIMARY KEY CLUSTERED ([ID])"])
        for k in range(rng.randint(0, 3)):
            keyed = rng.sample(rows[1:], min(len(rows) - 1, rng.randint(1, 3)))
            keys = ",".join(c[2] for c in keyed if not c[12] and c[6] != -1) or "ID"
            self.constraints.append([f"IX_{name}_{k}", name, "IX", 0, f"CREATE  INDEX IX_{name}_{k} ON {name}({keys})"])
        if number > 1 and rng.random() < 0.3:
            parent = f"T{rng.randint(1, number - 1):05d}"
            self.constraints.append([f"FK_{name}_{parent}", name, "FK", 3,
                                     f"ALTER TABLE {name} ADD CONSTRAINT FK_{name}_{parent} FOREIGN KEY \r\n"
                                     f"        (ID) REFERENCES {parent} (ID)"])
        for c in rows:
            if c[10] is not None:
                self.constraints.append([f"DF_{name}_{c[2]}", name, "FK", 3,
                                         f"ALTER TABLE {name} ADD CONSTRAINT DF_{name}_{c[2]} DEFAULT {c[10]}"
                                         f"\r\n            FOR {c[2]} "])

    def _pick_columns(self, tables, count, fits):
        picked = []
        for name in tables:
            if len(picked) >= max(1, count):
                break
            candidates = [c for c in self.columns[name] if fits(c)]
            if candidates:
                picked.append(self.rng.choice(candidates))
        return picked

    def _product_indexes(self):
        new = set(self.new_tables)
        for nazev, tabulka, typ, _, prikaz in self.constraints:
            if typ != "IX" or tabulka in new:
                continue
            keys = prikaz[prikaz.index("(") + 1:-1].split(",")
            for poradi, key in enumerate(keys, 1):
                self.indexes.append([nazev, tabulka, poradi, key])

    def sloupce(self):
        return [row for name in self.tables for row in self.columns[name]]


def object_text(rng, kind, name, table_name, columns):
    """One object of the deploy script; sizes as a product's: a few lines to a few hundred."""
    body = "\r\n".join(f"  update dbo.{table_name} set {c} = {c} where ID = @ID and {c} is not null"
                       for c in rng.choices(columns, k=rng.choice((1, 2, 4, 8, 16, 40))))
    if kind == "P":
        return f"create procedure dbo.{name} @ID int as\r\nbegin\r\n  set nocount on\r\n{body}\r\nend"
    if kind == "V":
        return (f"create view dbo.{name} as select ID, " + ", ".join(columns[:8]) +
                f" from dbo.{table_name} where ID > 0")
    return f"create trigger dbo.{name} on dbo.{table_name} after update as\r\nbegin\r\n  set nocount on\r\nend"


def objects(rng, schema, count):
    """[kind, name, text] of the release, in deploy order within a kind."""
    made = []
    for i in range(1, count + 1):
        kind = rng.choices(("P", "V", "TR"), weights=(70, 20, 10))[0]
        table_name = rng.choice(schema.tables)
        columns = [c[2] for c in schema.columns[table_name][1:] if not c[12]] or ["ID"]
        prefix = {"P": "IP", "V": "V", "TR": "TR"}[kind]
        name = f"{prefix}_{table_name}_{i:05d}"
        made.append([kind, name, object_text(rng, kind, name, table_name, columns)])
    return made


def version_scripts(rng, count, schema):
    """Rei_UpdatePred, Rei_UpdatePo, Rei_UpdateKonec rows: one version a script, 1-5 batches."""
    kinds = {"Rei_UpdatePred": [], "Rei_UpdatePo": [], "Rei_UpdateKonec": []}
    for i in range(count):
        verze = OLD_VERSION + 1 + i
        kind = rng.choices(list(kinds), weights=(30, 55, 15))[0]
        batches = [f"update {t} set ID = ID where 1 = 0" for t in rng.sample(schema.tables, rng.randint(1, 5))]
        kinds[kind].append([verze, 1, GO.join(batches) + GO, None, 1])
    # An older script of each kind: read, never run.
    for rows in kinds.values():
        rows.insert(0, [OLD_VERSION - 1, 1, "print 'starý'" + GO, None, 1])
    return kinds


def sample_tables(rng, count):
    """REI_UPDATETABLE rows and the R_ copies of the install database."""
    rows, copies = [], {}
    for i in range(1, count + 1):
        name = f"VZ{i:04d}"
        action = rng.choice(("A", "A", "I", "D", "S"))
        condition = "ID > 0" if rng.random() < 0.3 else None
        script = f"update {name} set NAZEV = NAZEV{GO}" if rng.random() < 0.2 else None
        rows.append([name, i, action, condition, script, rng.choice((0, OLD_VERSION + rng.randint(1, 50)))])
        copies[f"R_{name}"] = table(["ID", "NAZEV"], [[k, f"Vzor {k} – ř"] for k in range(1, 4)])
    rows.append(["C0000", count + 1, "N", None, None, 0])
    return rows, copies


def install_database(rng, schema, made, scripts, samples, copies):
    def script_of(kind):
        return "".join(text + GO for k, _, text in made if k == kind)

    sloupce = schema.sloupce()
    tables = {
        "REI_INSTALSCRIPT": table([{"name": name, "type": LONG} for name in
                                   ("IPROCEDURE", "ITRIGER", "IVIEW", "ISYNONYMS", "ICONSTRAINTS")],
                                  [[script_of("P"), script_of("TR"), script_of("V"), "", ""]]),
        "REI_TABULKY": table(["name", "id"], [[t, i] for i, t in enumerate(schema.tables, 1)]),
        "REI_SLOUPCE": table(SLOUPCE_COLUMNS, sloupce),
        "REI_CONSTRAINTS": table(["NAZEV", "TABULKANAZEV", "TYP", "PORADI", "SQLPRIKAZ"], schema.constraints),
        "REI_CONSTRAINTS_DATA": table(["NAZEV", "TABULKANAZEV", "TYP", "PORADI", "SQLPRIKAZ", "SLOUPEC_DEFAULT"],
                                      [[c[0], c[1], c[2], c[3], c[4], ""] for c in schema.constraints
                                       if c[0].startswith("DF_")]),
        "REI_UPDATETABLE": table(["TABLENAME", "PORADI", "AKCE", "PODMINKA", "SKRIPT", "VERZE"], samples),
        "R_T09VERZE": table(["verze", "datum", "poradi", "TYPVERZE"], [[0, "2026-10-26 09:54:00.000", 80, None]]),
        "REI_ZAKOBJEKTY": table(["OBJEKT"], [[name] for _, name, _ in made[::100]]),
        "REI_AKTMODULY": table(["SOUBOR", "DATUMCOMPILACE", "VERZE", "ULOHA", "zip"],
                               [["IKORVEN.EXE", "202610260954", "2026.10.1", None, 0],
                                ["ZUNA.EXE", "202610260954", "2026.10.1", None, 0]]),
    }
    for name, rows in scripts.items():
        tables[name] = table(SCRIPT_COLUMNS, rows)
    tables.update(copies)
    return {"comment": "The install database of a product-scale release, written by tools/scale_fixture.py.",
            "name": INSTALL, "compatibilityLevel": 140, "readCommittedSnapshot": True,
            "files": [f"/var/opt/mssql/data/{INSTALL}.mdf", f"/var/opt/mssql/data/{INSTALL}_log.ldf"],
            "tables": tables}


def product_database():
    versions = [[OLD_VERSION, DAY_OLD, kind, None] for kind in (1, 2, 3, 4)] + [[0, DAY_OLD, 80, None]]
    return {"comment": "The product database one release behind, written by tools/scale_fixture.py.",
            "name": PRODUCT, "compatibilityLevel": 130, "readCommittedSnapshot": False,
            "files": [f"/var/opt/mssql/data/{PRODUCT}.mdf", f"/var/opt/mssql/data/{PRODUCT}_log.ldf"],
            "tables": {
                "C0000": table(["ID"], [[1]]), "T20KFH": table(["ID"], []),
                "T09VERZE": table(["verze", "datum", "poradi", "TYPVERZE"], versions),
                "C09180": table(["name"], [["ZAK_VLASTNI"]]), "C09182": table(["SQL"], []),
                "REI_AKTMODULY": table(["SOUBOR", "DATUMCOMPILACE", "VERZE", "ULOHA", "zip"],
                                       [["IKORVEN.EXE", "202509010800", "2025.9.1", None, 0]]),
                "C0ZUNALUZBA_AKTIVITA": table(["SPID", "AKTIVITA", "HOSTNAMESLUZBA", "CESTASLUZBA"], []),
                "C09501I": table(["CISLIC", "NAZEV"], [["1234", "Dvořák & syn, s.r.o."]]),
                "C0994I": table(["TYPBACKUPU", "CESTA"], [["1", "D:\\Zalohy\\"]]),
            }}


def other_database():
    return {"comment": "A second product database, left alone by the run.", "name": "zIvuz_Beta",
            "compatibilityLevel": 150, "readCommittedSnapshot": True,
            "files": ["/var/opt/mssql/data/zIvuz_Beta.mdf", "/var/opt/mssql/data/zIvuz_Beta_log.ldf"],
            "tables": {"C0000": table(["ID"], [[1]]), "T20KFH": table(["ID"], [])}}


def server():
    return {"comment": "The server of the product-scale fixture, written by tools/scale_fixture.py.",
            "productVersion": "15.0.2000.5",
            "databases": ["master", "tempdb", "model", "msdb", INSTALL, PRODUCT, "zIvuz_Beta"],
            "backupFiles": ["ZIVUZ_INSTAL", "ZIVUZ_INSTAL_log"],
            "sessions": [{"spid": 51, "status": "sleeping", "login": "sa", "hostname": "SERVER", "dbname": "master",
                          "program": "setupzuna"},
                         {"spid": 57, "status": "sleeping", "login": "uctarna", "hostname": "UCTARNA-PC",
                          "dbname": PRODUCT, "program": "ZUNA"}]}


def rule(pattern, columns, rows):
    return {"regex": pattern, "answer": table(columns, rows)}


def previous_release(rng, made):
    """##OBJECT and ##coment of the product database: the previous release's objects."""
    kinds = {"P": ("P ", 2), "V": ("V ", 1), "TR": ("TR", 3)}
    listed, pieces = [], []
    for number, (kind, name, text) in enumerate(made, 1000):
        if rng.random() < 0.03:  # new in this release
            continue
        code, order = kinds[kind]
        listed.append([name, "", "", "", order, number, code])
        for colid, start in enumerate(range(0, len(text), 4000), 1):
            pieces.append([name, text[start:start + 4000], number, colid])
    listed.sort(key=lambda row: (row[4], row[5]))
    return listed, pieces


def rules(rng, schema, made):
    """The catalog reads that compare the product database with its description."""
    listed, pieces = previous_release(rng, made)
    product = f"[{PRODUCT}]"
    remade = set(schema.new_tables + schema.big_id_tables + schema.null_tables)
    missing = [c for c in schema.constraints if c[1] in remade]
    stale = [[f" ALTER TABLE [{t}] DROP CONSTRAINT [CK_{t}_OLD]", f"CK_{t}_OLD", t]
             for t in schema.tables[::50]]
    entries = [
        rule(r"^select \* from ##Object order by", ["Name", "text", "textCreate", "textAlter", "trideni", "ID",
                                                    "TYPOBJEKTU"], listed),
        rule(r"^select \* from ##coment ORDER BY", ["ObjectName", {"name": "Text", "type": LONG}, {"name": "ID", "type": "int"},
                                                    {"name": "colid", "type": "int"}], pieces),
        rule(r"^select TableName=S\.name\+", ["TableName", "ID", "Quoted"],
             [[f"dbo.[{t}]", 5000 + i, f"[dbo].[{t}]"] for i, t in enumerate(schema.dropped_tables)]),
        rule(r"^select name,id from REI_TABULKY", ["name", "id"],
             [[t, schema.number[t]] for t in sorted(schema.new_tables)]),
        rule(r"^select TableName=name,max_column_id_used", ["TableName", "max_column_id_used"],
             [[t, 20001 + i] for i, t in enumerate(sorted(schema.big_id_tables))]),
        rule(r"^select TableName,Table_ID,Col_name,Col_ID from " + product.replace("[", r"\[").replace("]", r"\]"),
             ["TableName", "Table_ID", "Col_name", "Col_ID"], sorted(schema.removed)),
        rule(r"^select S\.TableName,S\.COL_NAME", ["TableName", "COL_NAME", "COL_TYPENAME_OLD", "COL_TYPENAME",
                                                   "COL_LEN_Old", "COL_PREC_Old", "COL_SCALE_Old", "COL_TYPENAME",
                                                   "COL_LEN", "COL_PREC", "COL_SCALE"],
             [[c[0], c[2], c[4], "varchar", c[5], c[6], c[7], "varchar", 10, 10, None] for c in schema.changed]),
        rule(r"^select TableName,Table_ID,Col_name,Col_ID from REI_Sloupce",
             ["TableName", "Table_ID", "Col_name", "Col_ID"],
             sorted([c[0], c[1], c[2], c[3]] for c in schema.added)),
        rule(r"^select TableName from REI_Sloupce", ["TableName"], [[t] for t in sorted(schema.null_tables)]),
        rule(r"^if object_id\('tempdb\.\.#SEZNAMINDEXU'\)", ["idcol", "NAZEV", "TABULKANAZEV", "PORADI", "SLOUPEC"],
             [[i] + row for i, row in enumerate(sorted(schema.indexes, key=lambda r: (r[1], r[0], r[2])), 1)]),
        rule(r"^SELECT Prikaz = CASE WHEN TYP = 'IX'", ["Prikaz", "NAZEV", "TABULKANAZEV"], stale),
        rule(r"^SELECT Prikaz = SQLPRIKAZ", ["Prikaz", "NAZEV", "TABULKANAZEV"],
             [[c[4], c[0], c[1]] for c in sorted(missing, key=lambda c: c[3])]),
        rule(r"^select name from sys\.columns where object_id", ["name"], [["ID"], ["NAZEV"]]),
        rule(r"^select \* from #R_", ["ID", "NAZEV"], []),
        rule(r"^SELECT CASE WHEN \(SELECT COUNT_BIG", [""], [[1]]),
        rule(r"^SELECT CASE WHEN EXISTS\(select 1 FROM \[INFORMATION_SCHEMA\]", [""], [[0]]),
    ]
    return {"comment": "Answers of the catalog reads of a product-scale reinstall, written by tools/scale_fixture.py.",
            "rules": entries}


def main():
    parser = argparse.ArgumentParser(description="Writes reinstall fixtures of product scale for the stand-in.")
    parser.add_argument("folder", type=Path)
    parser.add_argument("--tables", type=int, default=2000)
    parser.add_argument("--objects", type=int, default=5000)
    parser.add_argument("--versions", type=int, default=200)
    parser.add_argument("--scale", type=float, default=1.0)
    parser.add_argument("--seed", type=int, default=31)
    args = parser.parse_args()
    scaled = lambda n: max(1, round(n * args.scale))
    rng = random.Random(args.seed)

    schema = Schema(rng, scaled(args.tables))
    made = objects(rng, schema, scaled(args.objects))
    scripts = version_scripts(rng, scaled(args.versions), schema)
    samples, copies = sample_tables(rng, max(1, scaled(args.tables) // 40))
    files = {
        "server.json": server(),
        "zivuz_instalc.json": install_database(rng, schema, made, scripts, samples, copies),
        "zivuz_alfa.json": product_database(),
        "zivuz_beta.json": other_database(),
        "rules.json": rules(rng, schema, made),
    }
    args.folder.mkdir(parents=True, exist_ok=True)
    for name, content in files.items():
        (args.folder / name).write_text(json.dumps(content, ensure_ascii=False, separators=(",", ":")),
                                        encoding="utf-8")
    largest = max(len(s.encode("utf-8")) for s in files["zivuz_instalc.json"]["tables"]["REI_INSTALSCRIPT"]["rows"][0])
    print(json.dumps({"tables": len(schema.tables), "objects": len(made),
                      "versions": sum(len(r) - 1 for r in scripts.values()), "largest_script_bytes": largest,
                      "new_tables": len(schema.new_tables), "dropped_tables": len(schema.dropped_tables),
                      "changed_columns": len(schema.changed), "added_columns": len(schema.added),
                      "removed_columns": len(schema.removed),
                      "rebuilt_tables": len(schema.big_id_tables) + len(schema.null_tables)}))


if __name__ == "__main__":
    main()
