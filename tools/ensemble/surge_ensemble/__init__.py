"""surge-ensemble: perturbed-storm ensembles of configured surge runs, run on Dask and reduced to
maximum envelopes, quantiles and exceedance probabilities."""


class EnsembleError(Exception):
    """A bad ensemble definition or option: one line naming what and where."""
