"""The shapes of damage that readers lose a host's objects to, named from a copy's damages, so
that a report can say which shape a copy below the floor holds. The first that fits names it."""
from damage_attachments import attachment_forms
from damage_families import FAMILIES

# (name, test on the forms of the copy's attachments and the kinds of its damages)
GROUPS = (
    ("a PDF attached inside an attached PDF", lambda forms, kinds, n: "nested" in forms),
    ("headers and tails of two attachments, or a tail after a lead, a compressed guest or a second %%EOF",
     lambda forms, kinds, n: n > 1 or forms & {"bom", "mime", "flate", "two-eof", "updated"}),
    ("an attachment that lost its tail", lambda forms, kinds, n: forms & {"cut", "no-eof", "no-tail"}),
    ("a header shown in a page's text", lambda forms, kinds, n: "header-in-text" in kinds),
    ("an attachment, whole", lambda forms, kinds, n: n > 0),
    ("no attachment, no header shown", lambda forms, kinds, n: True),
)


def group_of(copy):
    """The name of the first group that fits the copy; a family's copies are the family's."""
    family = next((f for f in FAMILIES if copy.original.startswith(f.name + "@")), None)
    if family is not None:
        return f"{family.name}: {family.shape}"
    attached = [d for d in copy.damages if d.kind == "attachment"]
    forms = set().union(*(attachment_forms(d.detail) for d in attached))
    kinds = {d.kind for d in copy.damages}
    return next(name for name, fits in GROUPS if fits(forms, kinds, len(attached)))
