"""The type stubs name what the module has, and every function of it says what it does."""
import ast
import pathlib

import vivozuzar
from conftest import DEV_KEY

STUBS = pathlib.Path(__file__).resolve().parents[1] / "vivozuzar.pyi"


def stub_names():
    tree = ast.parse(STUBS.read_text(encoding="utf-8"))
    names = {}
    for node in tree.body:
        if isinstance(node, ast.ClassDef):
            names[node.name] = {n.name for n in node.body
                                if isinstance(n, (ast.FunctionDef, ast.AnnAssign)) is True
                                and not getattr(n, "name", "_").startswith("_")} | {
                n.target.id for n in node.body if isinstance(n, ast.AnnAssign)}
        elif isinstance(node, ast.FunctionDef):
            names[node.name] = set()
        elif isinstance(node, ast.AnnAssign) and not node.target.id.startswith("_"):
            names[node.target.id] = set()
    return names


def public(obj):
    return {n for n in dir(obj) if not n.startswith("_")}


def test_stubs_and_module_name_the_same_things():
    stubs = stub_names()
    module = {n for n in public(vivozuzar) if not isinstance(getattr(vivozuzar, n), str)}
    assert set(stubs) == module
    for name, members in stubs.items():
        obj = getattr(vivozuzar, name)
        if not isinstance(obj, type) or issubclass(obj, Exception):
            continue
        own = public(obj) - public(tuple if issubclass(obj, tuple) else object)
        if name in ("Cache", "Cookies"):
            own -= {"keys", "items", "values", "get"}  # the Mapping protocol
        assert members >= own - {"count", "index"}, (name, own - members)


def described(obj, name):
    """Whether the docstring says more than pybind11's signature line."""
    lines = [l for l in (obj.__doc__ or "").splitlines()
             if l.strip() and not l.startswith(f"{name}(") and "Overloaded function" not in l
             and not l.strip()[:2] in {"1.", "2."}]
    return bool(lines)


def test_every_function_has_a_docstring():
    for name in public(vivozuzar):
        obj = getattr(vivozuzar, name)
        if isinstance(obj, str):
            continue
        assert described(obj, name), name
        if isinstance(obj, type) and obj.__module__ == "vivozuzar" and not issubclass(obj, tuple):
            for member in public(obj):
                attr = getattr(obj, member)
                if callable(attr) or isinstance(attr, property):
                    assert described(attr, member), f"{name}.{member}"


def test_the_module_says_which_kind_of_key_the_library_has():
    assert vivozuzar.DEVELOPMENT_KEY is DEV_KEY
