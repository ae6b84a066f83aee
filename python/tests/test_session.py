"""The cache and the cookies through their mapping protocol, over the library's own rules."""
import collections.abc

import pytest

import vivozuzar


def test_cache_keeps_bytes_by_field_number_in_first_stored_order():
    cache = vivozuzar.Cache({12: "abc"})
    cache[7] = b"\x00x"
    cache[12] = 5  # replaced, keeps its place
    cache[9] = ""
    assert isinstance(cache, collections.abc.Mapping)
    assert list(cache) == [12, 7, 9] and len(cache) == 3
    assert dict(cache.items()) == {12: b"5", 7: b"\x00x", 9: b""}
    assert cache.get(99) is None and 99 not in cache and 7 in cache and "7" not in cache
    with pytest.raises(KeyError):
        cache[99]
    with pytest.raises(TypeError):
        del cache[7]
    copy = cache.copy()
    copy[7] = "y"
    assert cache[7] == b"\x00x"  # the copy shares nothing


def test_cookies_text_and_its_refusals():
    cookies = vivozuzar.Cookies()
    cookies[12] = "abc"
    cookies[7] = "x=y"  # only the first "=" of a pair separates
    assert cookies.text == "12=abc&7=x=y" and bytes(cookies) == b"12=abc&7=x=y"
    assert dict(cookies.items()) == {12: "abc", 7: "x=y"} and cookies[7] == "x=y"
    assert isinstance(cookies, collections.abc.Mapping) and len(cookies) == 2
    with pytest.raises(KeyError, match="set already"):
        cookies[12] = "again"
    with pytest.raises(vivozuzar.Error, match="holds \"&\""):
        cookies[3] = "a&b"
    full = vivozuzar.Cookies({1: "v" * 2040})
    with pytest.raises(vivozuzar.Error, match="2047"):
        full[2] = "more than fits"
    assert len(full.text) == 2042


def test_cookies_reach_the_header_and_a_clients_cache(small_dict):
    answer = vivozuzar.Message.answer(small_dict, 5)
    answer.add_row({10: "600000", 11: "S-7"})
    answer.set_return(0, cookies=vivozuzar.Cookies({11: "S-7", 10: "not cached"}))
    cache = vivozuzar.Cache()
    got = vivozuzar.decode(small_dict, 5, bytes(answer), cache=cache)
    assert got.header.cookies == "11=S-7&10=not cached"
    assert dict(cache.items()) == {11: b"S-7"}  # only the dictionary's cache fields
    request = vivozuzar.Message.request(small_dict, 4)
    request[10] = "600001"
    assert request.fill_cache_and_add_line(cache)
    assert bytes(request) == b"S-7|600001|\r\n"
